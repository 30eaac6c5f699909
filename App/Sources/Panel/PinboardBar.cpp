/*
 * Shows a sideways scrolling row of tabs, one for the clipboard history and one per pinboard, with
 * a button for a new pinboard at the end. The bar holds the state: tabs ask it for the selected
 * identifier and the drop target when they paint, so refreshTabs() is enough after either changes,
 * while a changed pinboard list goes through rebuild() and gets new tabs. Clicks, menu entries and
 * drops leave through the callbacks in m_handlers and do not change the selection themselves;
 * setSelectedPinboardID() does that. An accessibility factory presents the row to screen readers
 * as a tab list.
 */
#include "Panel/PinboardBar.h"

#include "Panel/PanelMenu.h"
#include "Panel/PinboardDrop.h"
#include "Support/PinboardColors.h"
#include "Support/SecondaryText.h"
#include "Support/Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QtMath>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Pellorin {

namespace {
constexpr int tabHeight = 26;
constexpr int tabSpacing = 6;
// A name longer than this much is cut, with the whole name in the tab's tooltip: a pasted paragraph as a
// name must not push every other tab out of reach.
constexpr int maximumTitleWidth = 360;
// Space kept beside the open tab when the bar scrolls it into view.
constexpr int visibleMargin = 24;

// Measuring and painting both take their font from here, so a size hint fits the text that is
// drawn later. Pixel sizes are whole numbers: 12.5 becomes 13.
QFont tabFont(qreal size, QFont::Weight weight)
{
    QFont result;
    result.setPixelSize(qRound(size));
    result.setWeight(weight);
    return result;
}

// Tints the palette's text colour instead of naming a fixed one, so the bar follows light and dark
// palettes.
QColor primary(const QPalette& palette, qreal alpha)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The "New Pinboard" button: a plus and the title in an outlined capsule.
class NewPinboardButton : public QAbstractButton {
public:
    explicit NewPinboardButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QCoreApplication::translate("PinboardBar", "New Pinboard"));
        setToolTip(QCoreApplication::translate("PinboardBar", "Create a list for frequently used items"));
        setAccessibleName(text());
        setCursor(Qt::ArrowCursor);
        // Clicking the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int textWidth = qCeil(QFontMetricsF(tabFont(12, QFont::Medium)).horizontalAdvance(text())) + 1;
        // Left margin, icon, gap, text and right margin: a text 80 wide gives 10 + 12 + 4 + 80 +
        // 10 = 116. paintEvent() starts the text at 26, the sum of the first three, so the two
        // must change together.
        return {10 + 12 + 4 + textWidth + 10, tabHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen one pixel wide is centred on its path; the half-pixel inset keeps the outline
        // whole inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(primary(palette(), 0.18), 1));
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        const QColor secondary = underMouse() ? primary(palette(), 0.8) : SecondaryText::colour(palette());
        painter.drawPixmap(QPointF(10, (height() - 12) / 2.0),
                           Symbols::pixmap(QStringLiteral("plus"), 12, secondary, devicePixelRatioF()));
        painter.setFont(tabFont(12, QFont::Medium));
        painter.setPen(secondary);
        painter.drawText(QRectF(26, 0, width() - 26 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
};
// A tab as a screen reader meets it: a page tab of the bar's tab list, selected while its list is the one
// shown, and pressed to show it.
class PinboardTabAccessible : public QAccessibleWidget {
public:
    explicit PinboardTabAccessible(PinboardTab* tab)
        : QAccessibleWidget(tab, QAccessible::PageTab)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return tab()->title();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Asked from the bar at each call, so there is no copy that could fall behind.
        state.selected = tab()->isSelected();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        // Takes the same way as a mouse click, through the signal that rebuild() connects.
        if (name == pressAction())
            emit tab()->clicked();
    }

private:
    // The cast holds because the factory creates this interface only for an object it has already
    // recognised as a PinboardTab.
    PinboardTab* tab() const { return static_cast<PinboardTab*>(widget()); }
};

// Set on the row by the bar's constructor and looked for by the factory, which has no type of its
// own to recognise that plain widget by.
const QString tabListName = QStringLiteral("PinboardTabList");

QAccessibleInterface* pinboardBarFactory(const QString&, QObject* object)
{
    if (auto* tab = qobject_cast<PinboardTab*>(object))
        return new PinboardTabAccessible(tab);
    if (object && object->isWidgetType() && object->objectName() == tabListName)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList,
                                     QCoreApplication::translate("PinboardBar", "Pinboards"));
    // Null leaves any other object to the remaining factories and Qt's own interfaces.
    return nullptr;
}
} // namespace

PinboardTab::PinboardTab(PinboardBar& bar, std::optional<Pinboard> pinboard, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_pinboard(std::move(pinboard))
{
    // The history tab takes no drops, as there is no pinboard behind it.
    setAcceptDrops(m_pinboard.has_value());
    setAccessibleName(title());
    setFocusPolicy(Qt::NoFocus);
    // A tab keeps its whole name; the bar scrolls instead of squeezing it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (titleWidth() >= maximumTitleWidth)
        setToolTip(title());
}

int PinboardTab::titleWidth() const
{
    // Rounded up with one pixel to spare, so that fractional text widths do not cause a name to be
    // elided in a tab of its full size.
    return qCeil(QFontMetricsF(tabFont(12.5, QFont::Medium)).horizontalAdvance(title())) + 1;
}

QString PinboardTab::title() const
{
    return m_pinboard ? m_pinboard->name : QCoreApplication::translate("PinboardBar", "Clipboard History");
}

bool PinboardTab::isSelected() const
{
    // The history tab compares as an empty identifier, which equals the bar's empty selection.
    const std::optional<QUuid> id = m_pinboard ? std::optional<QUuid>(m_pinboard->id) : std::nullopt;
    return m_bar.selectedPinboardID() == id;
}

bool PinboardTab::isDropTarget() const
{
    return m_pinboard && m_bar.dropTargetID() == m_pinboard->id;
}

QSize PinboardTab::sizeHint() const
{
    const int mark = m_pinboard ? 8 : 12;
    // Margin, mark, gap, title and margin: a title 100 wide gives 11 + 8 + 6 + 100 + 11 = 136 for
    // a pinboard and 140 for the history with its wider clock. A title of 600 counts as 360.
    // paintEvent() uses the same distances.
    return {11 + mark + 6 + std::min(titleWidth(), maximumTitleWidth) + 11, tabHeight};
}

void PinboardTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const qreal radius = bounds.height() / 2;
    if (isSelected()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary(palette(), 0.12));
        painter.drawRoundedRect(bounds, radius, radius);
    }
    const QColor text = primary(palette(), 0.9);
    qreal x = 11;
    if (m_pinboard) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PinboardColors::color(m_pinboard->colorHex));
        painter.drawEllipse(QRectF(x, (height() - 8) / 2.0, 8, 8));
        x += 8 + 6;
    } else {
        painter.drawPixmap(QPointF(x, (height() - 12) / 2.0),
                           Symbols::pixmap(QStringLiteral("clock"), 12, text, devicePixelRatioF()));
        x += 12 + 6;
    }
    painter.setFont(tabFont(12.5, QFont::Medium));
    painter.setPen(text);
    const QFontMetricsF metrics(painter.font());
    // The space left mirrors sizeHint(): a pinboard tab 136 wide starts its text at 25 and leaves
    // 136 - 25 - 11 = 100. Titles over the maximum width end in an ellipsis.
    painter.drawText(QRectF(x, 0, width() - x - 11, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(title(), Qt::ElideRight, width() - x - 11));
    if (isDropTarget()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Inset by half the width of the two-pixel pen, with the radius reduced to match, so the
        // ring stays inside the tab and parallel to its edge.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void PinboardTab::mouseReleaseEvent(QMouseEvent* event)
{
    // Moving off the tab before letting go abandons the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PinboardTab::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_pinboard)
        return;
    QMenu* menu = m_bar.makeMenu(*m_pinboard, this);
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // right click would leave one behind until the tab goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PinboardTab::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_pinboard || !PinboardDrop::carriesItemReferences(event->mimeData())) {
        event->ignore();
        return;
    }
    // Reached only for a drag that carries item references, so other content dragged across never
    // lights up the tab.
    m_bar.dragEntered(m_pinboard->id);
    event->acceptProposedAction();
}

void PinboardTab::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the test of dragEnterEvent(), so both give the same answer for the whole drag.
    if (m_pinboard && PinboardDrop::carriesItemReferences(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PinboardTab::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_pinboard)
        m_bar.dragLeft(m_pinboard->id);
}

void PinboardTab::dropEvent(QDropEvent* event)
{
    if (!m_pinboard)
        return;
    const QList<QUuid> ids = PinboardDrop::itemIDs(event->mimeData());
    // A drop is not followed by a leave event, so the highlight has to be cleared here, whether or
    // not the drop is then taken.
    m_bar.dragLeft(m_pinboard->id);
    if (m_bar.dropped(m_pinboard->id, ids))
        event->acceptProposedAction();
    else
        event->ignore();
}

PinboardBar::PinboardBar(QWidget* parent)
    : QWidget(parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row fills the viewport when the tabs need less room; the stretch that rebuild() adds at
    // the end takes up the rest and keeps the tabs on the left.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The bar only scrolls sideways: an ordinary wheel moves it too.
    m_scroll->viewport()->installEventFilter(this);
    // A static initialised once per process: further bars do not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pinboardBarFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_row = new QWidget;
    m_row->setObjectName(tabListName);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(tabSpacing);
    // Hands the row over to the scroll area, which owns it from here. Its layout is already in
    // place, as QScrollArea expects when the widget is set.
    m_scroll->setWidget(m_row);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    setFixedHeight(tabHeight);
    // Comes last because it needs the row, the layout and the scroll area. It gives an empty bar
    // its history tab and button before any pinboards arrive.
    rebuild();
}

QSize PinboardBar::sizeHint() const
{
    return {m_row->sizeHint().width(), tabHeight};
}

QList<PinboardTab*> PinboardBar::tabs() const
{
    // The history tab comes first, then the pinboards in their order; the button is not among
    // them.
    QList<PinboardTab*> all{m_historyTab};
    all.append(m_tabs);
    return all;
}

void PinboardBar::setPinboards(const QList<Pinboard>& pinboards)
{
    // An equal list keeps the existing tabs, and with them an open menu or a drag in progress.
    if (pinboards == m_pinboards)
        return;
    m_pinboards = pinboards;
    rebuild();
}

void PinboardBar::setSelectedPinboardID(const std::optional<QUuid>& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    refreshTabs();
    revealSelectedTab();
}

PinboardTab* PinboardBar::selectedTab() const
{
    for (PinboardTab* tab : tabs()) {
        if (tab->isSelected())
            return tab;
    }
    // Possible while the selected identifier has no tab, for example when the selection is set
    // before the list that contains it.
    return nullptr;
}

void PinboardBar::revealSelectedTab()
{
    // Looks the tab up at each run instead of holding a pointer, since a rebuild between the two
    // runs may have replaced it.
    const auto reveal = [this] {
        PinboardTab* tab = selectedTab();
        if (!tab)
            return;
        // The row takes its new width from its layout first, so the scroll range knows every tab.
        m_layout->activate();
        m_scroll->ensureWidgetVisible(tab, visibleMargin, 0);
    };
    reveal();
    // A row just rebuilt is laid out only when the event loop comes round.
    QTimer::singleShot(0, this, reveal);
}

int PinboardBar::scrollOffset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

void PinboardBar::scrollBy(int pixels)
{
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // The scroll bar limits the value to its range, so callers need not check the ends.
    bar->setValue(bar->value() + pixels);
}

bool PinboardBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        int delta = 0;
        // Devices that report pixels are followed exactly. Otherwise the angle counts, where one
        // usual wheel notch of 120 becomes 100 pixels; multiplying before dividing keeps small
        // steps, as 15 gives 12 instead of 0. In both cases the axis with the larger movement
        // decides.
        if (!pixels.isNull())
            delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        else
            delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) * 100 / 120;
        // A positive delta, wheel up or left, lowers the offset and moves the bar towards its
        // start.
        scrollBy(-delta);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PinboardBar::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widgets go later, from the event loop, because a rebuild may be set off by a signal that
    // one of these tabs is still emitting. The stretch has no widget.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_tabs.clear();
    m_historyTab = new PinboardTab(*this, std::nullopt, m_row);
    connect(m_historyTab, &PinboardTab::clicked, this, [this] {
        // Checked at the click rather than when connecting, so the callbacks may be set after the
        // tabs were built.
        if (m_handlers.select)
            m_handlers.select(std::nullopt);
    });
    m_layout->addWidget(m_historyTab);
    for (const Pinboard& pinboard : m_pinboards) {
        auto* tab = new PinboardTab(*this, pinboard, m_row);
        // Keeps a copy of the identifier, which does not depend on the loop's element or on
        // m_pinboards staying in place.
        connect(tab, &PinboardTab::clicked, this, [this, id = pinboard.id] {
            if (m_handlers.select)
                m_handlers.select(id);
        });
        m_layout->addWidget(tab);
        m_tabs.append(tab);
    }
    auto* button = new NewPinboardButton(m_row);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_handlers.present)
            m_handlers.present(PanelDialog::newPinboard(), QString());
    });
    m_newButton = button;
    m_layout->addWidget(button);
    m_layout->addStretch(1);
    // The bar's size hint is the row's width, which has just changed.
    updateGeometry();
    // The new tabs start without regard to the old scroll position, so the open one is brought
    // back into view.
    revealSelectedTab();
}

void PinboardBar::refreshTabs()
{
    for (PinboardTab* tab : tabs()) {
        tab->update();
        if (QAccessible::isActive()) {
            // The event carries the flags that changed, not their new values; a screen reader then
            // asks the tab's state() for those. It goes to all tabs, as the old and the new
            // selected one both change.
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(tab, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QMenu* PinboardBar::makeMenu(const Pinboard& pinboard, QWidget* parent)
{
    auto* menu = new PanelMenu(parent);
    // The entries capture the pinboard by value, as it was when the menu opened, because
    // setPinboards() may replace the list meanwhile. They pass it to the callbacks and change
    // nothing in the bar.
    menu->addAction(tr("New Text…"), this, [this, pinboard] {
        if (m_handlers.newText)
            m_handlers.newText(pinboard);
    });
    menu->addAction(tr("Rename…"), this, [this, pinboard] {
        // The current name goes along as the dialog's first text, where a new pinboard starts with
        // an empty one.
        if (m_handlers.present)
            m_handlers.present(PanelDialog::renamePinboard(pinboard), pinboard.name);
    });
    auto* colors = new PanelMenu(tr("Color"), menu);
    menu->addMenu(colors);
    for (const QString& hex : Pinboard::palette()) {
        QAction* entry = colors->addAction(PinboardColors::colorName(hex), this, [this, hex, pinboard] {
            if (m_handlers.setColor)
                m_handlers.setColor(hex, pinboard);
        });
        // Drawn for the menu's pixel ratio, so the swatch stays sharp on scaled screens.
        entry->setIcon(QIcon(QPixmap::fromImage(
            PinboardColors::swatch(PinboardColors::color(hex), menu->devicePixelRatioF()))));
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete Pinboard"), this, [this, pinboard] {
        if (m_handlers.deletePinboard)
            m_handlers.deletePinboard(pinboard);
    });
    PanelMenu::setDestructive(remove);
    return menu;
}

void PinboardBar::dragEntered(const QUuid& pinboardID)
{
    // A single target for the whole bar: entering another tab replaces it, so two tabs are never
    // highlighted together.
    m_dropTarget = pinboardID;
    refreshTabs();
}

void PinboardBar::dragLeft(const QUuid& pinboardID)
{
    // A leave that arrives after another tab was entered must not clear that tab's highlight: if B
    // is already the target, leaving A changes nothing.
    if (m_dropTarget != pinboardID)
        return;
    m_dropTarget.reset();
    refreshTabs();
}

bool PinboardBar::dropped(const QUuid& pinboardID, const QList<QUuid>& itemIDs)
{
    // Answering false makes the tab ignore the drop, so the drag's source does not take it as
    // accepted.
    if (itemIDs.isEmpty())
        return false;
    if (m_handlers.drop)
        m_handlers.drop(pinboardID, itemIDs);
    return true;
}

} // namespace Pellorin
