/*
 * Builds the history panel's content and carries traffic between its widgets, the view model and
 * the controller's commands. Input goes one way: widgets call handlers or emit signals, and these
 * change the model or perform a command. The model's change signals come back and refresh the
 * strip, the filter, the pinboard bar and the deletion alert, so what is on screen follows the
 * model. Two alerts, one asking for a name and one confirming a deletion, compete with the search
 * field for the keyboard: the field gets the focus back only when neither is waiting for an
 * answer.
 */
#include "Panel/PanelView.h"

#include "Support/AppSettings.h"
#include "Panel/CardMenu.h"
#include "Panel/PanelAction.h"
#include "Panel/PanelCommands.h"
#include "Panel/CardStrip.h"
#include "Panel/CardStripModel.h"
#include "Panel/KindFilterMenu.h"
#include "Panel/PanelAlert.h"
#include "Panel/PanelCardResources.h"
#include "Panel/PanelController.h"
#include "Panel/PanelViewModel.h"
#include "Panel/PinboardBar.h"
#include "Panel/PinboardDrop.h"
#include "Panel/ResizeHandle.h"
#include "Panel/SearchField.h"
#include "Support/Symbols.h"
#include "VelmorSystem/FloatingPanel.h"
#include "VelmorSystem/Mnemonics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QListView>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pellorin {

namespace {

// Takes the icon's colour once, from the parent's palette at the time of the call. The button has
// no text of its own, so the label serves as both tooltip and accessible name.
QToolButton* symbolButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // A click must not take the keyboard focus away from the search field.
    button->setFocusPolicy(Qt::NoFocus);
    QColor colour = parent->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.8f);
    button->setIcon(Symbols::icon(symbol, 18, colour, parent->devicePixelRatioF()));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

} // namespace

PanelView::PanelView(PanelViewModel& model, PanelController& controller, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_controller(controller)
{
    // Has to exist before the strip, which is handed a reference to it further down.
    m_resources =
        new PanelCardResources(m_controller.services().icons, m_controller.services().thumbnails, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    m_body = new QWidget(this);
    outer->addWidget(m_body);

    // The strip reaches 10 px further to each side than the top bar, to 8 px from the body's edge. Qt's
    // layouts take no negative margins: the body's own margin is the strip's, the top bar adds the rest.
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(stripSideMargin, 14, stripSideMargin, 12);
    column->setSpacing(10);

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(topBarSideMargin - stripSideMargin, 0, topBarSideMargin - stripSideMargin, 0);
    topBar->setSpacing(12);
    m_search = new SearchField(m_body);
    m_kindFilter = new KindFilterMenu(m_body);
    m_pinboards = new PinboardBar(m_body);
    m_newText = symbolButton(QStringLiteral("square.and.pencil"), tr("New Text"), m_body);
    m_settings = symbolButton(QStringLiteral("gearshape"), tr("Settings"), m_body);
    topBar->addWidget(m_search);
    topBar->addWidget(m_kindFilter);
    // The one entry with a stretch factor, so the pinboard bar takes up the row's spare width.
    topBar->addWidget(m_pinboards, 1);
    topBar->addWidget(m_newText);
    topBar->addWidget(m_settings);
    column->addLayout(topBar);

    m_strip = new CardStrip(*m_resources, m_body);
    column->addWidget(m_strip, 1);

    // The handle and the two alerts are children of the view itself and belong to no layout;
    // placeOverlays() positions them over the body.
    m_handle = new ResizeHandle(
        {[this](const QPoint& at) { m_controller.beginResize(at); }, [this] { m_controller.resizeToMouse(); },
         [this] { m_controller.resetHeight(); }, [this] { return m_controller.panel().height(); },
         [this](int height) { m_controller.services().settings.setPanelHeight(height); }},
        this);

    m_nameAlert = new PanelAlert(this);
    m_deletionAlert = new PanelAlert(this);

    // Typed text goes to the model, whose change signal writes it back to the field, so a search
    // text set from elsewhere shows up there too.
    connect(m_search, &SearchField::textEdited, this,
            [this](const QString& text) { m_model.setSearchText(text); });
    connect(&m_model, &PanelViewModel::searchTextChanged, this, [this] {
        m_search->setText(m_model.searchText());
        showItems();
    });
    connect(m_kindFilter, &KindFilterMenu::kindChosen, this,
            [this](const std::optional<ClipKind>& kind) { m_model.setKindFilter(kind); });
    connect(&m_model, &PanelViewModel::kindFilterChanged, this, [this] {
        m_kindFilter->setKind(m_model.kindFilter());
        showItems();
    });
    connect(m_newText, &QToolButton::clicked, this, &PanelView::newText);
    // Asked once, at construction: a tray that appears or goes away later doesn't change what the
    // button does.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        connect(m_settings, &QToolButton::clicked, this, &PanelView::openSettings);
    } else {
        // Without a tray there is no tray menu to quit from: the panel's own button offers it.
        auto* menu = new QMenu(m_settings);
        menu->setObjectName(QStringLiteral("PanelMenu"));
        menu->addAction(tr("Settings…"), this, &PanelView::openSettings);
        menu->addSeparator();
        menu->addAction(tr("Quit Pellorin"), this, [this] {
            // The panel is hidden first and the quit is queued, so it runs from the event loop
            // after this menu action's handler has returned, not in the middle of it.
            m_controller.hide();
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        Velmor::Mnemonics::keepAssigned(*menu);
        m_settings->setMenu(menu);
        m_settings->setPopupMode(QToolButton::InstantPopup);
        // setStyleSheet() replaces the whole sheet, so the rules symbolButton() set are repeated
        // in front of the new one.
        m_settings->setStyleSheet(m_settings->styleSheet() +
                                  QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }"));
    }

    connect(m_nameAlert, &PanelAlert::accepted, this, &PanelView::commitDialog);
    connect(m_nameAlert, &PanelAlert::cancelled, this, &PanelView::dismissDialog);
    // Keeps m_dialogText in step with the typing; commitDialog() reads this copy, not the alert's
    // field.
    connect(m_nameAlert, &PanelAlert::textEdited, this, [this](const QString& text) { m_dialogText = text; });
    connect(m_deletionAlert, &PanelAlert::accepted, this, &PanelView::confirmDeletion);
    connect(m_deletionAlert, &PanelAlert::cancelled, this, &PanelView::cancelDeletion);
    connect(&m_model, &PanelViewModel::pendingDeletionChanged, this, &PanelView::showDeletion);
    connect(&m_model, &PanelViewModel::showCountChanged, this, &PanelView::focusSearch);

    connect(&m_controller.commands(), &PanelCommands::dialogRequested, this, &PanelView::present);

    bindStrip();
    bindPinboards();
    // The signals connected above report later changes only, so the state the model already has is
    // shown by hand.
    showItems();
    // The same margins and radius as the layout and paintEvent() use. Change them together, or the
    // shape given to the window no longer fits the painted body.
    m_controller.panel().setBodyShape(QMargins(outerMargin, outerMargin, outerMargin, outerMargin),
                                      cornerRadius);
}

PanelView::~PanelView() = default;

void PanelView::bindStrip()
{
    CardStrip::Handlers handlers;
    handlers.click = [this](const ClipItem& item, Qt::KeyboardModifiers modifiers) {
        m_model.click(item, modifiers);
    };
    // A double click pastes the card with the selection it is part of: the first click's pending collapse
    // of the selection is called off.
    handlers.doubleClick = [this](const ClipItem& item) {
        m_model.cancelPendingCollapse();
        m_controller.commands().perform(PanelAction::paste(), item);
    };
    handlers.beginDrag = [this](const ClipItem& item) { m_controller.beginDrag(m_model.dragTargets(item)); };
    handlers.contextMenu = [this](const ClipItem& item, const QPoint& at) { showCardMenu(item, at, false); };
    // Loading follows what is displayed: each card about to show gives the model the chance to
    // fetch more.
    handlers.cardWillShow = [this](const QUuid& id) { m_model.loadMoreIfNeeded(id); };
    // A screen reader's "Paste" pastes what a double click would, leaving a pending collapse alone.
    handlers.act = [this](const PanelAction& action, const ClipItem& item) {
        m_controller.commands().perform(action, item);
    };
    m_strip->setHandlers(std::move(handlers));
    // A function, not a value, so the strip can ask for the current setting whenever it needs it.
    m_strip->setReduceMotion([this] { return m_controller.reducesMotion(); });

    connect(&m_model, &PanelViewModel::itemsChanged, this, &PanelView::showItems);
    connect(&m_model, &PanelViewModel::selectionChanged, this,
            [this] { m_strip->setSelection(m_model.selection()); });
    // The empty state depends on whether a pinboard is selected, so the strip is refreshed on this
    // signal as well as when the items change.
    connect(&m_model, &PanelViewModel::selectedPinboardIDChanged, this, &PanelView::showItems);
    connect(m_resources, &PanelCardResources::thumbnailArrived, m_strip, &CardStrip::thumbnailArrived);
    // A retry that falls due takes the same path as an arrival, so the strip handles both alike.
    connect(m_resources, &PanelCardResources::thumbnailRetryDue, m_strip, &CardStrip::thumbnailArrived);
}

void PanelView::bindPinboards()
{
    PinboardBar::Handlers handlers;
    handlers.select = [this](const std::optional<QUuid>& id) { m_model.setSelectedPinboardID(id); };
    handlers.present = [this](const PanelDialog& dialog, const QString& text) { present(dialog, text); };
    handlers.newText = [this](const Pinboard& pinboard) {
        m_controller.commands().perform(PanelAction::newText(pinboard.id));
    };
    handlers.setColor = [this](const QString& hex, const Pinboard& pinboard) {
        m_model.setColor(hex, pinboard);
    };
    handlers.deletePinboard = [this](const Pinboard& pinboard) { m_model.deletePinboard(pinboard); };
    // Pinning goes to the store, not through a panel command; an error comes back through the last
    // callback and is handed to the model's report().
    handlers.drop = [this](const QUuid& pinboardID, const QList<QUuid>& ids) {
        PinboardDrop::pin(
            m_model.store(), ids, pinboardID, [] { return QDateTime::currentDateTimeUtc(); },
            [this](const QString& operation, const std::exception& error) {
                m_model.report(operation, error);
            });
    };
    m_pinboards->setHandlers(std::move(handlers));
    // Serves both signals below and sets the boards before the selected one, so the ID refers to a
    // board the bar has already been given. The call at the end shows the initial state.
    const auto showPinboards = [this] {
        m_pinboards->setPinboards(m_model.pinboards());
        m_pinboards->setSelectedPinboardID(m_model.selectedPinboardID());
    };
    connect(&m_model, &PanelViewModel::pinboardsChanged, this, showPinboards);
    connect(&m_model, &PanelViewModel::selectedPinboardIDChanged, this, showPinboards);
    showPinboards();
}

// Passes the model's whole visible state to the strip. The selection comes last, so that it is
// applied to the items just set and not to the previous ones.
void PanelView::showItems()
{
    m_strip->setEmptyState(
        {m_model.searchText(), m_model.kindFilter(), m_model.selectedPinboardID().has_value()});
    m_strip->setItems(m_model.items());
    m_strip->setSelection(m_model.selection());
}

// Runs whenever the model's show count changes: thumbnail failures noted so far are dropped and
// the strip returns to its first card. An open dialog or a pending deletion keeps the focus.
void PanelView::focusSearch()
{
    m_resources->forgetFailures();
    m_strip->scrollToFirst();
    if (!m_dialog && !m_model.pendingDeletion())
        m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Returns false, with no menu opened, when the model has no selected item. A selected item that
// has no row in the strip still gets its menu, at the centre of the visible area, because card
// then stays an invalid rectangle.
bool PanelView::openSelectedCardMenu()
{
    const std::optional<ClipItem> item = m_model.selectedItem();
    if (!item)
        return false;
    const int row = m_strip->model().row(item->id);
    QRect card = row >= 0 ? m_strip->cardRect(row) : QRect();
    QWidget* viewport = m_strip->view()->viewport();
    // A card scrolled partly out of sight: the menu stays at the strip's visible edge.
    const QRect visible = viewport->rect();
    QPoint at = visible.center();
    if (card.isValid()) {
        // The menu opens a third of the way into the visible part. A card 240 wide with its left
        // edge at -150 shows 90 pixels, from 0 to 89, so x is 30. A card wholly out of sight keeps
        // its full rectangle, and the clamp brings the point to the nearest edge.
        card = card.intersected(visible).isEmpty() ? card : card.intersected(visible);
        at = QPoint(std::clamp(card.left() + card.width() / 3, visible.left(), visible.right()),
                    std::clamp(card.top() + card.height() / 3, visible.top(), visible.bottom()));
    }
    showCardMenu(*item, viewport->mapToGlobal(at), true);
    return true;
}

void PanelView::showCardMenu(const ClipItem& item, const QPoint& globalPosition, bool fromKeyboard)
{
    // The menu acts on the card it was opened on: the selection ring moves there, unless the card is
    // one of several selected, which the menu then acts on together.
    if (!m_model.selection().contains(item.id))
        m_model.setSelectedID(item.id);
    // Filled only after the selection has moved, so selectedIDs matches what the user sees when
    // the menu opens.
    CardMenu::Context context;
    context.item = item;
    context.selectedIDs = m_model.selection().ids();
    context.pinboards = m_model.pinboards();
    context.pinnedBoards = m_model.pinnedBoards().value(item.id);
    context.selectedPinboardID = m_model.selectedPinboardID();
    context.pastePlainTextByDefault = m_controller.services().settings.pastePlainTextByDefault();
    // The item is captured by copy: popup() returns at once, so an entry can be chosen long after
    // the reference passed in here has gone.
    QMenu* menu = CardMenu::build(
        CardMenu::entries(context),
        [this, item](const CardMenu::Entry& entry) { m_controller.commands().perform(entry.action, item); },
        this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // One card menu at a time: the earlier one is closed before the new one takes its place in
    // m_cardMenu.
    if (m_cardMenu)
        m_cardMenu->close();
    m_cardMenu = menu;
    menu->popup(globalPosition);
    // Opened from the keyboard, the arrows start on the first entry, as in any menu opened by key.
    if (fromKeyboard) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
}

// Opens the name alert for any kind of dialog; which kind it is matters only in commitDialog().
// m_dialog is set before updateDialogState(), which reads it.
void PanelView::present(const PanelDialog& dialog, const QString& text)
{
    m_dialogText = text;
    m_dialog = dialog;
    m_nameAlert->present({dialog.title(), QString(), true, tr("Name"), tr("Save"), false}, text);
    updateDialogState();
}

// Changes the text from code. The alert's field is written only if it differs, so a field that
// already shows the text is left untouched.
void PanelView::setDialogText(const QString& text)
{
    m_dialogText = text;
    if (m_nameAlert->text() != text)
        m_nameAlert->setText(text);
}

// Applies the name according to the dialog's kind, then closes the dialog whatever the model made
// of the name. Without an open dialog it only does the closing.
void PanelView::commitDialog()
{
    if (m_dialog) {
        // The name goes as typed: trimming it and refusing a blank one is the view model's business.
        const QString text = m_dialogText;
        if (const auto* rename = std::get_if<PanelDialog::RenameItem>(&m_dialog->kind)) {
            m_model.rename(rename->item, text);
        } else if (const auto* create = std::get_if<PanelDialog::NewPinboard>(&m_dialog->kind)) {
            const std::optional<Pinboard> pinboard = m_model.createPinboard(text, create->adding);
            // A pinboard created empty is selected at once. One created to take items leaves the
            // current selection alone, as does a creation that returned nothing.
            if (pinboard && create->adding.isEmpty())
                m_model.setSelectedPinboardID(pinboard->id);
        } else if (const auto* board = std::get_if<PanelDialog::RenamePinboard>(&m_dialog->kind)) {
            m_model.renamePinboard(board->pinboard, text);
        }
    }
    dismissDialog();
}

// The common end of saving and cancelling. m_dialog is cleared first, since updateDialogState()
// would otherwise still count the dialog as open.
void PanelView::dismissDialog()
{
    m_dialog.reset();
    m_nameAlert->hide();
    updateDialogState();
    if (!m_model.pendingDeletion())
        m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Follows the model's pending deletion: a list opens the alert, with three items titled "Delete 3
// items?", and no value hides it. The search field gets the focus back unless a name dialog is
// still open.
void PanelView::showDeletion()
{
    const std::optional<QList<ClipItem>>& pending = m_model.pendingDeletion();
    if (pending) {
        m_deletionAlert->present({tr("Delete %1 items?").arg(pending->size()),
                                  tr("This can’t be undone. The items are also removed from lists."), false,
                                  QString(), tr("Delete"), true});
    } else {
        m_deletionAlert->hide();
        if (!m_dialog)
            m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
    updateDialogState();
}

void PanelView::confirmDeletion()
{
    // A copy, unlike the reference in showDeletion(), so the list stays whole even if the model's
    // pending deletion changes while the items are being deleted.
    const std::optional<QList<ClipItem>> pending = m_model.pendingDeletion();
    if (pending)
        m_model.deleteItems(*pending);
    cancelDeletion();
}

// Also the last step of confirmDeletion(). While a deletion is pending, clearing it in the model
// leads to showDeletion(), which hides the alert; if it has already been cleared, the alert is
// hidden directly.
void PanelView::cancelDeletion()
{
    if (m_model.pendingDeletion())
        m_model.setPendingDeletion(std::nullopt);
    else
        m_deletionAlert->hide();
    updateDialogState();
}

// Derives the model's flag from both sources, so closing one alert doesn't clear it while the
// other is still waiting. Call it after every change to m_dialog or the pending deletion.
void PanelView::updateDialogState()
{
    const bool presenting = m_dialog.has_value() || m_model.pendingDeletion().has_value();
    if (m_model.isPresentingDialog() != presenting)
        m_model.setPresentingDialog(presenting);
}

void PanelView::newText()
{
    m_controller.commands().perform(PanelAction::newText(m_model.selectedPinboardID()));
}

void PanelView::openSettings()
{
    m_controller.commands().perform(PanelAction(PanelAction::Kind::openSettings));
}

// Centres the handle on the body's top edge: with the body's centre at 400 and a handle 80 wide,
// it starts at 360. The alerts cover the whole view, margins included, and a visible one is raised
// after the handle so that it lies on top.
void PanelView::placeOverlays()
{
    const QRect body = m_body->geometry();
    m_handle->move(body.center().x() - m_handle->width() / 2, body.top());
    m_handle->raise();
    for (PanelAlert* alert : {m_nameAlert, m_deletionAlert}) {
        alert->setGeometry(rect());
        if (alert->isVisible())
            alert->raise();
    }
}

void PanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel keeps the
    // outline inside the body and on whole pixels: an edge at 20 is drawn at 20.5 and covers 20 to
    // 21.
    const QRectF body = QRectF(m_body->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Window);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    if (m_controller.panel().isTranslucent()) {
        // Where a compositor blends windows the body floats as frosted glass with round corners.
        fill.setAlphaF(0.92f);
    } else {
        // Without one, whatever was behind the window would stay on screen in its transparent parts:
        // the whole window is painted, the body set off by its outline.
        painter.fillRect(rect(), palette().color(QPalette::Window).darker(108));
    }
    QPainterPath shape;
    shape.addRoundedRect(body, cornerRadius, cornerRadius);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawPath(shape);
}

} // namespace Pellorin
