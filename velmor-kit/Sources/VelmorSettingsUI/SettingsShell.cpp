/*
 * Joins toolbar, sidebar and detail area into one view of the shared navigation. Input only writes
 * to the navigation: typing sets the query, the toolbar goes back or forward, a sidebar row sets
 * the selection. The navigation's changed() then runs refresh(), which reads the state anew,
 * filters the sidebar, replaces the detail view where needed and updates selection, actions and
 * title. Since refresh() writes to the same widgets as the user, m_updatingSidebar is set around
 * those writes so that their signals are not taken for input.
 */
#include "VelmorSettingsUI/SettingsShell.h"

#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsSearchResults.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SidebarMaterial.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int sidebarMinimumWidth = 200;
constexpr int sidebarIdealWidth = 220;
constexpr int sidebarMaximumWidth = 280;
constexpr int rowTileSize = 22;
constexpr int headerSpacing = 6;
constexpr int blockGap = 10;
constexpr int footerMargin = 10;
// These roles tell the rows of the list apart: a section row carries its id and block number, a
// gap only a block number, and the application header neither.
constexpr int sectionRole = Qt::UserRole + 1;
constexpr int blockRole = Qt::UserRole + 2;

QString kitText(const char* text)
{
    return QCoreApplication::translate("VelmorSettingsUI", text);
}
} // namespace

// The navigation is kept by reference and has to outlive the shell. Sidebar rows are made once
// from the blocks and afterwards only hidden or shown.
SettingsShell::SettingsShell(SettingsNavigation& navigation, SettingsSearchRule::Blocks blocks,
                             const std::optional<QString>& headerSubtitle, SearchItemsProvider searchItems,
                             DetailBuilder detail, QWidget* sidebarFooter, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_blocks(std::move(blocks))
    , m_searchItems(std::move(searchItems))
    , m_detail(std::move(detail))
    , m_footer(sidebarFooter)
{
    setObjectName(QStringLiteral("SettingsShell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("SettingsToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(14, 14));
    const QColor iconColor = SettingsStyle::primary(palette());
    m_back = m_toolbar->addAction(SettingsSymbols::icon(QStringLiteral("chevron.left"), 14, iconColor),
                                  kitText("Back"));
    m_back->setObjectName(QStringLiteral("SettingsBack"));
    m_back->setToolTip(kitText("Back"));
    m_back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    // The keys work wherever the focus is in the window, the search field included.
    m_back->setShortcutContext(Qt::WindowShortcut);
    m_forward = m_toolbar->addAction(SettingsSymbols::icon(QStringLiteral("chevron.right"), 14, iconColor),
                                     kitText("Forward"));
    m_forward->setObjectName(QStringLiteral("SettingsForward"));
    m_forward->setToolTip(kitText("Forward"));
    m_forward->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    m_forward->setShortcutContext(Qt::WindowShortcut);
    connect(m_back, &QAction::triggered, this, [this] { m_navigation.goBack(); });
    connect(m_forward, &QAction::triggered, this, [this] { m_navigation.goForward(); });
    layout->addWidget(m_toolbar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("SettingsSplitter"));
    // Keeps the user from dragging a pane shut, below its minimum width.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter, 1);

    buildSidebar(headerSubtitle);

    m_detailArea = new QWidget(m_splitter);
    m_detailArea->setObjectName(QStringLiteral("SettingsDetail"));
    m_detailArea->setAutoFillBackground(true);
    QPalette detailPalette = m_detailArea->palette();
    detailPalette.setColor(QPalette::Window, SettingsStyle::pageBackground(detailPalette));
    m_detailArea->setPalette(detailPalette);
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailArea);
    // Index 0 is the sidebar and 1 the detail area, by the order of the two calls above. With
    // factor 0 the sidebar keeps its width when the window is resized, and the detail area takes
    // the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, 640});

    // Connected to changed() and not to the single signals, so one refresh follows a whole
    // operation: going to another section alters both the history and the current section but
    // refreshes once.
    connect(&m_navigation, &SettingsNavigation::changed, this, &SettingsShell::refresh);
    // Comes last because it uses the list, the search field, the actions and the detail layout. It
    // shows whatever state the navigation already holds, which may include a search.
    refresh();
}

void SettingsShell::buildSidebar(const std::optional<QString>& headerSubtitle)
{
    m_sidebar = new SidebarMaterial(m_splitter);
    m_sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    auto* layout = new QVBoxLayout(m_sidebar);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(8);

    m_searchField = new QLineEdit(m_sidebar);
    m_searchField->setObjectName(QStringLiteral("SettingsSearchField"));
    m_searchField->setPlaceholderText(kitText("Search settings\u2026"));
    // A placeholder is no name: a screen reader would meet an unnamed field.
    m_searchField->setAccessibleName(kitText("Search settings"));
    m_searchField->setClearButtonEnabled(true);
    // Set before the connection below, so that restoring the text is not written back as typing.
    m_searchField->setText(m_navigation.query());
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_updatingSidebar)
            m_navigation.setQuery(text);
    });

    m_list = new QListWidget(m_sidebar);
    m_list->setObjectName(QStringLiteral("SettingsSidebarList"));
    m_list->setAccessibleName(kitText("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(rowTileSize, rowTileSize));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(1);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);

    // Only an absent subtitle is replaced by the version; one given as empty text stays empty.
    const QString subtitle = headerSubtitle.value_or(kitText("Version %1").arg(AppHeader::version()));
    auto* headerItem = new QListWidgetItem(m_list);
    // Without flags the header can be neither selected nor made current by mouse or arrow keys.
    headerItem->setFlags(Qt::NoItemFlags);
    headerItem->setData(Qt::AccessibleTextRole, QCoreApplication::applicationName());
    auto* header = new AppHeader(subtitle);
    header->setContentsMargins(4, 2, 4, headerSpacing);
    // The item does not take its height from the widget placed on it, so the hint is passed on.
    // The list owns the header after setItemWidget().
    headerItem->setSizeHint(header->sizeHint());
    m_list->setItemWidget(headerItem, header);

    const qreal ratio = devicePixelRatioF();
    // A gap stands before each block but the first and carries the number of the block that
    // follows. Blocks of 3 and 2 sections give the header, 3 rows, a gap numbered 1 and 2 rows, 7
    // in all.
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        if (b > 0) {
            auto* gap = new QListWidgetItem(m_list);
            gap->setFlags(Qt::NoItemFlags);
            gap->setSizeHint(QSize(1, blockGap));
            // A screen reader meets every row of the list: this one is said as what it is.
            gap->setData(Qt::AccessibleTextRole, kitText("Separator"));
            gap->setData(blockRole, int(b));
        }
        for (const SettingsSectionInfo& section : m_blocks[b]) {
            auto* item =
                new QListWidgetItem(QIcon(IconTile::pixmap(section.symbol, section.tint, rowTileSize, ratio)),
                                    section.title, m_list);
            item->setData(sectionRole, section.id);
            item->setData(Qt::AccessibleTextRole, section.title);
            item->setData(blockRole, int(b));
            // A list view gives rows at least the width of its viewport, so a hint 1 wide merely
            // keeps a long title from widening the contents; the title is elided instead.
            item->setSizeHint(QSize(1, 30));
        }
    }
    // Connected once the rows exist, so that filling the list cannot count as a choice.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { sidebarRowChanged(current); });

    layout->addWidget(m_searchField);
    layout->addWidget(m_list, 1);
    if (m_footer) {
        // The caller's footer becomes a child of the sidebar, which then deletes it.
        m_footer->setParent(m_sidebar);
        auto* footerBox = new QVBoxLayout;
        footerBox->setContentsMargins(footerMargin, footerMargin, footerMargin, footerMargin);
        footerBox->addWidget(m_footer, 0, Qt::AlignHCenter);
        layout->addLayout(footerBox);
    }
}

void SettingsShell::sidebarRowChanged(QListWidgetItem* item)
{
    // The item is null when the list loses its current row, which is no request to navigate.
    if (m_updatingSidebar || !item)
        return;
    // Rows without a section id, the header and the gaps, yield an empty string here. The id is
    // copied, so the deferred call does not depend on the item.
    const QString section = item->data(sectionRole).toString();
    if (section.isEmpty())
        return;
    // The list is still inside its own signal: the change it causes (rows hidden or shown when a search
    // ends) waits until the list is done.
    QTimer::singleShot(0, this, [this, section] { m_navigation.setSelection(section); });
}

QString SettingsShell::sectionTitle(const QString& id) const
{
    for (const QList<SettingsSectionInfo>& block : m_blocks) {
        for (const SettingsSectionInfo& section : block) {
            if (section.id == id)
                return section.title;
        }
    }
    // An id that no block holds stands in for its own title.
    return id;
}

// Reads the rows of the list instead of filtering again, so the result is what the sidebar
// displays, from top to bottom.
QStringList SettingsShell::visibleSections() const
{
    QStringList result;
    for (int row = 0; row < m_list->count(); ++row) {
        const QString section = m_list->item(row)->data(sectionRole).toString();
        if (!section.isEmpty() && !m_list->isRowHidden(row))
            result.append(section);
    }
    return result;
}

// Brings every part of the view in line with the navigation. It runs after each operation that
// changed something, so the costly or disruptive steps, writing the search field and building a
// section pane, are skipped when their input is the same.
void SettingsShell::refresh()
{
    // Blank text is no search here, although the navigation's selection() is none for any text.
    // Typing two spaces thus keeps the section's pane and all rows but removes the highlight.
    const QString query = SettingsSearchRule::effectiveQuery(m_navigation.query());
    m_searching = !query.isEmpty();
    // The provider is asked anew on each refresh during a search and not at all otherwise. Without
    // a provider a search can still match section titles.
    const QList<SettingsSearchItem> found = m_searching && m_searchItems
                                                ? SettingsSearchRule::found(m_searchItems(), query)
                                                : QList<SettingsSearchItem>();
    updateSidebar(SettingsSearchRule::visibleBlocks(m_blocks, query, found));

    // They differ when the navigation itself changed the text, as go() does when it ends a search.
    // While the user types they are equal, and setText() would move the cursor to the end and drop
    // the undo history.
    if (m_searchField->text() != m_navigation.query()) {
        m_updatingSidebar = true;
        m_searchField->setText(m_navigation.query());
        m_updatingSidebar = false;
    }

    if (m_searching) {
        replaceDetail(new SettingsSearchResults(m_blocks, query, found, m_navigation));
        // The section's pane has just been replaced by results. Forgetting its id makes the branch
        // below build it again when the search ends, even if the section is the same.
        m_detailSection.clear();
    } else if (m_detailSection != m_navigation.current() || !m_detailWidget) {
        // Reached only when another section is current or nothing is displayed yet. A change
        // between blank search texts leaves the pane and what the user did in it alone.
        m_detailSection = m_navigation.current();
        QWidget* pane = m_detail ? m_detail(m_detailSection) : nullptr;
        // replaceDetail() uses its argument without a null test, so an empty widget fills in when
        // there is no builder or it returns null.
        replaceDetail(pane ? pane : new QWidget);
    }
    updateSelection();
    updateActions();
    setTitle(m_searching ? kitText("Search") : sectionTitle(m_navigation.current()));
}

void SettingsShell::updateSidebar(const SettingsSearchRule::Blocks& visible)
{
    // Rows are matched by section id and not by position, so blocks that came out empty need no
    // special care.
    QSet<QString> shown;
    for (const QList<SettingsSectionInfo>& block : visible) {
        for (const SettingsSectionInfo& section : block)
            shown.insert(section.id);
    }
    m_updatingSidebar = true;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QString section = item->data(sectionRole).toString();
        if (!section.isEmpty())
            m_list->setRowHidden(row, !shown.contains(section));
    }
    // A gap stays only between two blocks that both show something.
    bool seenBefore = false;
    // Runs after the loop above because it reads the hidden state set there. seenBefore turns true
    // at the first visible section: if the whole first block is hidden, the gap above the second
    // has nothing visible before it and is hidden too.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        // The application header has no block number and stays visible during a search.
        if (!item->data(blockRole).isValid())
            continue;
        if (!item->data(sectionRole).toString().isEmpty()) {
            if (!m_list->isRowHidden(row))
                seenBefore = true;
            continue;
        }
        bool after = false;
        // Looks ahead for a visible section row; if there is none, the gap would be left dangling
        // at the end of the list.
        for (int next = row + 1; next < m_list->count(); ++next) {
            if (!m_list->item(next)->data(sectionRole).toString().isEmpty() && !m_list->isRowHidden(next)) {
                after = true;
                break;
            }
        }
        m_list->setRowHidden(row, !(seenBefore && after));
    }
    m_updatingSidebar = false;
}

void SettingsShell::updateSelection()
{
    // Making a row current emits the signal that sidebarRowChanged() handles; the guard keeps this
    // from starting another navigation.
    m_updatingSidebar = true;
    const std::optional<QString> selection = m_navigation.selection();
    QListWidgetItem* selected = nullptr;
    if (selection) {
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->item(row)->data(sectionRole).toString() == *selection) {
                selected = m_list->item(row);
                break;
            }
        }
    }
    if (selected) {
        // In single selection mode this also selects the row.
        m_list->setCurrentItem(selected);
    } else {
        m_list->clearSelection();
        // Clearing the selection alone would leave the row current. A click on it would then emit
        // no currentItemChanged, and the user could not end a search by choosing the section they
        // came from.
        m_list->setCurrentItem(nullptr);
    }
    m_updatingSidebar = false;
}

// Takes ownership of the widget, which must not be null, and puts it in place of the view
// displayed so far.
void SettingsShell::replaceDetail(QWidget* widget)
{
    if (m_detailWidget) {
        // The old view may be the sender of the click that brought us here: it goes once that is over.
        m_detailWidget->hide();
        m_detailLayout->removeWidget(m_detailWidget);
        m_detailWidget->deleteLater();
    }
    m_detailWidget = widget;
    widget->setParent(m_detailArea);
    m_detailLayout->addWidget(widget);
    // A child given to a parent that is already visible stays hidden until it is shown explicitly.
    widget->show();
}

void SettingsShell::updateActions()
{
    m_back->setEnabled(m_navigation.canGoBack());
    m_forward->setEnabled(m_navigation.canGoForward());
}

void SettingsShell::setTitle(const QString& title)
{
    // While a search goes on, each new query passes "Search" again; an equal title is not
    // announced twice.
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(title);
    scheduleWindowTitle();
}

void SettingsShell::scheduleWindowTitle()
{
    // The window learns the title one turn later, once the update that produced it is over.
    QTimer::singleShot(0, this, [this] {
        // A shell without a parent is its own window and is left untitled here. m_title is read
        // when the timer fires, so after several changes in one turn the window gets the last.
        if (QWidget* top = window(); top && top != this)
            top->setWindowTitle(m_title);
    });
}

void SettingsShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The shell may have been placed in a window only after its title was set, so the title is
    // handed over again although it did not change. Spontaneous events come from the window
    // system, as when a minimised window is restored, and need no such step.
    if (!event->spontaneous())
        scheduleWindowTitle();
}

} // namespace Velmor
