/*
 * Turns store observations and user input into the state the panel shows. The setters of the
 * search text, pinboard and kind filter reset the page size and lead to reload(), which opens a
 * new items observation from query(); its lists come back through apply(), which settles paging,
 * items and selection before it signals. prepareForShow() starts the three observations and
 * didHide() drops them. Commands write to the store and leave m_items alone, so their effect
 * returns as a newly delivered list. Two single-shot timers hold work back: m_debounce a search
 * reload, m_pendingCollapse the narrowing of a multi-selection after a click.
 */
#include "Panel/PanelViewModel.h"

#include "Support/ReportPolicy.h"
#include "VelmorDiagnostics/Log.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QThreadPool>
#include <QTimer>

namespace Pellorin {

using Velmor::Log;

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

int doubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

PanelViewModel::PanelViewModel(std::shared_ptr<ClipEditing> store, Report report, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_report(std::move(report))
{
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(searchDelay);
    connect(m_debounce, &QTimer::timeout, this, &PanelViewModel::reload);

    // Has no interval yet: click() passes the double-click interval each time it starts the timer.
    m_pendingCollapse = new QTimer(this);
    m_pendingCollapse->setSingleShot(true);
    connect(m_pendingCollapse, &QTimer::timeout, this, [this] {
        // The click moved the cursor to the clicked card, so the collapse lands there.
        if (m_selection.cursor())
            selectOnly(m_selection.cursor());
    });
}

PanelViewModel::~PanelViewModel() = default;

// An empty callback is allowed; the failure is then dropped here.
void PanelViewModel::report(const QString& operation, const std::exception& error) const
{
    if (m_report)
        m_report(operation, error);
}

// MARK: Observable state

void PanelViewModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    // Comes before the reload is scheduled, since query() reads m_limit: a new search starts again
    // from one page, however far the previous one had grown.
    resetLimit();
    scheduleReload();
}

void PanelViewModel::setSelectedPinboardID(const std::optional<QUuid>& id)
{
    if (id == m_selectedPinboardID)
        return;
    m_selectedPinboardID = id;
    // Listeners run while m_items still holds the previous pinboard's items; the new ones arrive
    // later through apply().
    emit selectedPinboardIDChanged();
    resetLimit();
    reload();
}

void PanelViewModel::setKindFilter(const std::optional<ClipKind>& kind)
{
    if (kind == m_kindFilter)
        return;
    m_kindFilter = kind;
    emit kindFilterChanged();
    resetLimit();
    reload();
}

void PanelViewModel::setPresentingDialog(bool presenting)
{
    if (presenting == m_isPresentingDialog)
        return;
    m_isPresentingDialog = presenting;
    emit isPresentingDialogChanged();
}

void PanelViewModel::setPendingDeletion(const std::optional<QList<ClipItem>>& items)
{
    if (items == m_pendingDeletion)
        return;
    m_pendingDeletion = items;
    emit pendingDeletionChanged();
}

ClipQuery PanelViewModel::query() const
{
    // An empty set stands for no kind filter.
    QSet<ClipKind> kinds;
    if (m_kindFilter)
        kinds.insert(*m_kindFilter);
    return ClipQuery(m_searchText, m_selectedPinboardID, kinds, std::nullopt, m_limit);
}

// MARK: Observation

void PanelViewModel::resetLimit()
{
    m_limit = pageSize;
    m_exhausted = false;
    m_countBeforeGrowth = -1;
}

void PanelViewModel::reload()
{
    // Cancelled first: a result of the previous query still on its way is never applied after this.
    m_itemsObservation.reset();
    // The new query already contains the current search text, so a search still waiting for its
    // delay would only repeat it.
    m_debounce->stop();
    // Set before the stream is opened, so that a result delivered during that call could clear it
    // without being overwritten afterwards.
    m_awaitingFirstResult = true;
    QPointer<PanelViewModel> self(this);
    m_itemsObservation = m_store->itemsStream(
        query(), this,
        [self](const QList<ClipItem>& list) {
            if (self)
                self->apply(list);
        },
        [self](const Velmor::Error& error) {
            Log::error(QStringLiteral("Observation failed: ") + Log::describe(error), reportPolicy(error));
            if (self)
                self->m_awaitingFirstResult = false;
        });
}

void PanelViewModel::scheduleReload()
{
    // Starting a running timer restarts it, so the delay counts from the last keystroke.
    m_debounce->start();
}

void PanelViewModel::searchNow()
{
    // Without a waiting search the running observation already matches the search text, and
    // nothing is queried again.
    if (m_debounce->isActive())
        reload();
}

bool PanelViewModel::isAwaitingResults() const
{
    // The second half needs a live observation: after didHide() the flag may still be set although
    // no result is coming.
    return m_debounce->isActive() || (m_itemsObservation && m_awaitingFirstResult);
}

void PanelViewModel::apply(const QList<ClipItem>& list)
{
    // With a limit of 300, a list of 300 is full and more may follow; 279 gives 279 + 20 = 299,
    // below 300, and ends the paging; 280 to 299 on a first page leave m_exhausted as it was, so
    // scrolling may still ask for more.
    if (list.size() >= m_limit) {
        m_exhausted = false;
    } else if (list.size() + loadMoreMargin < m_limit) {
        // Far short of the page: the store gave all it has for this query, and a small history or a
        // search costs no second query. A page short by only a few may have left out rows it cannot
        // read (items of a newer version) while more follow: that one pages on.
        m_exhausted = true;
    } else if (m_countBeforeGrowth >= 0) {
        // A grown page that brought nothing new: the store has no more to give.
        m_exhausted = list.size() <= m_countBeforeGrowth;
    }
    // Ends the growth and lets loadMoreIfNeeded() ask again.
    m_countBeforeGrowth = -1;

    const auto& cursor = m_selection.cursor();
    // Must be worked out before m_items is replaced, because it compares the cursor with the old
    // head. A cursor on the third card, or a selection of two, does not follow; no cursor at all
    // does.
    const bool followHead =
        m_selection.ids().size() < 2 && (!cursor || (!m_items.isEmpty() && *cursor == m_items.first().id));
    const bool changed = list != m_items;
    if (changed)
        m_items = list;
    if (followHead) {
        m_selection.select(m_items.isEmpty() ? std::nullopt : std::optional<QUuid>(m_items.first().id));
    } else {
        // Drops the identifiers that the new list no longer shows.
        m_selection.retain(itemIDs());
    }
    // Cleared before the signals, so that their handlers no longer find a first result
    // outstanding.
    m_awaitingFirstResult = false;
    if (changed)
        emit itemsChanged();
    emit selectionChanged();
    emit resultsApplied();
}

void PanelViewModel::observePinboards()
{
    QPointer<PanelViewModel> self(this);
    m_pinboardsObservation = m_store->pinboardsStream(
        this,
        [self](const QList<Pinboard>& boards) {
            if (!self)
                return;
            if (boards != self->m_pinboards) {
                self->m_pinboards = boards;
                emit self->pinboardsChanged();
            }
            // The open pinboard may have been deleted elsewhere; without this fallback the panel
            // would go on querying a pinboard that has no tab. The new list is announced first,
            // then the switch to the history.
            const auto& open = self->m_selectedPinboardID;
            if (open && std::none_of(boards.cbegin(), boards.cend(),
                                     [&](const Pinboard& board) { return board.id == *open; }))
                self->setSelectedPinboardID(std::nullopt);
        },
        [](const Velmor::Error& error) {
            Log::error(QStringLiteral("Pinboard observation failed: ") + Log::describe(error),
                       reportPolicy(error));
        });
}

void PanelViewModel::observePinnedItems()
{
    QPointer<PanelViewModel> self(this);
    m_pinnedObservation = m_store->pinnedItemsStream(
        this,
        [self](const ClipEditing::PinnedItems& pinned) {
            if (!self || pinned == self->m_pinnedBoards)
                return;
            self->m_pinnedBoards = pinned;
            emit self->pinnedBoardsChanged();
        },
        [](const Velmor::Error& error) {
            Log::error(QStringLiteral("Pinned items observation failed: ") + Log::describe(error),
                       reportPolicy(error));
        });
}

// The order saves a query. Clearing a non-empty search starts the delay timer, and the reload()
// below stops it again and queries at once with the empty text. If the items are still observed,
// the timer is left to do the reload. The head selected here comes from the items kept from the
// last showing, which lets apply() move the selection to the new head when the first list arrives.
void PanelViewModel::prepareForShow()
{
    ++m_showCount;
    emit showCountChanged();
    setSearchText(QString());
    selectOnly(m_items.isEmpty() ? std::nullopt : std::optional<QUuid>(m_items.first().id));
    if (!m_itemsObservation)
        reload();
    if (!m_pinboardsObservation)
        observePinboards();
    if (!m_pinnedObservation)
        observePinnedItems();
}

// The items and the selection stay for the next showing. Resetting the handles is also what makes
// prepareForShow() open fresh observations, as it starts just those that are null.
void PanelViewModel::didHide()
{
    resetLimit();
    m_debounce->stop();
    m_itemsObservation.reset();
    m_pinboardsObservation.reset();
    m_pinnedObservation.reset();
}

void PanelViewModel::loadMoreIfNeeded(const QUuid& currentID)
{
    // A count of 0 or more means that a larger page is already on its way; without this check,
    // several cards coming into view together would each add a page.
    if (m_exhausted || !m_itemsObservation || m_countBeforeGrowth >= 0)
        return;
    const qsizetype position = [&] {
        // Searched from the end, where the cards that can trigger a growth lie.
        for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
            if (m_items[i].id == currentID)
                return i;
        }
        return qsizetype(-1);
    }();
    // With 300 items and a margin of 20, index 280 grows the page and 279 does not. An unknown
    // identifier gives -1 and is ignored.
    if (position < 0 || position < m_items.size() - loadMoreMargin)
        return;
    // Recorded before the reload, since apply() compares the grown page with it. The limit goes
    // from 300 to 600, and the whole larger page is queried anew rather than just the added part.
    m_countBeforeGrowth = m_items.size();
    m_limit += pageSize;
    reload();
}

// MARK: Selection

QList<QUuid> PanelViewModel::itemIDs() const
{
    QList<QUuid> ids;
    ids.reserve(m_items.size());
    for (const ClipItem& item : m_items)
        ids.append(item.id);
    return ids;
}

void PanelViewModel::selectOnly(const std::optional<QUuid>& id)
{
    m_selection.select(id);
    emit selectionChanged();
}

// The cursor can name an item that m_items does not hold; that counts as no selected item.
std::optional<ClipItem> PanelViewModel::selectedItem() const
{
    const auto& cursor = m_selection.cursor();
    if (!cursor)
        return std::nullopt;
    for (const ClipItem& item : m_items) {
        if (item.id == *cursor)
            return item;
    }
    return std::nullopt;
}

QList<ClipItem> PanelViewModel::selectedItems() const
{
    // Indexing the positions first avoids a scan of the list for each selected identifier. The
    // result follows the order of the selection, not that of the list.
    QHash<QUuid, qsizetype> positions;
    positions.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        positions.insert(m_items[i].id, i);
    QList<ClipItem> result;
    for (const QUuid& id : m_selection.ids()) {
        const auto found = positions.constFind(id);
        if (found != positions.cend())
            result.append(m_items[*found]);
    }
    return result;
}

void PanelViewModel::setSelectedID(const std::optional<QUuid>& id)
{
    selectOnly(id);
}

void PanelViewModel::moveSelection(int step)
{
    if (const auto target = neighbour(step))
        selectOnly(target);
}

std::optional<ClipItem> PanelViewModel::item(qsizetype visibleIndex) const
{
    if (visibleIndex < 0 || visibleIndex >= m_items.size())
        return std::nullopt;
    return m_items[visibleIndex];
}

void PanelViewModel::click(const ClipItem& item, Qt::KeyboardModifiers modifiers)
{
    // Meta-click is the context-menu click of a one-button pointer.
    if (modifiers.testFlag(Qt::MetaModifier))
        return;
    // An earlier click's collapse must not fire later and undo the selection this click makes.
    m_pendingCollapse->stop();
    // Ctrl is tested before Shift, so with both held the click toggles.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        m_selection.toggle(item.id);
    } else if (modifiers.testFlag(Qt::ShiftModifier)) {
        m_selection.extend(item.id, itemIDs());
    } else if (m_selection.isMultiple() && m_selection.contains(item.id)) {
        // Held for the double-click interval, so a double click or a drag acts on the whole selection.
        m_selection.focus(item.id);
        m_pendingCollapse->start(doubleClickInterval());
    } else {
        m_selection.select(item.id);
    }
    emit selectionChanged();
}

void PanelViewModel::commitPendingCollapse()
{
    // Does nothing unless a collapse is waiting, so a deliberate multi-selection survives an
    // ordinary key press.
    if (!m_pendingCollapse->isActive())
        return;
    m_pendingCollapse->stop();
    if (m_selection.cursor())
        selectOnly(m_selection.cursor());
}

void PanelViewModel::cancelPendingCollapse()
{
    m_pendingCollapse->stop();
}

bool PanelViewModel::hasPendingCollapse() const
{
    return m_pendingCollapse->isActive();
}

bool PanelViewModel::collapseSelection()
{
    if (m_selection.ids().size() < 2)
        return false;
    m_selection.collapse();
    emit selectionChanged();
    return true;
}

std::optional<QUuid> PanelViewModel::neighbour(int step) const
{
    if (m_items.isEmpty())
        return std::nullopt;
    // Without a cursor, or with one that is not shown, the step counts from the first card: a step
    // of 1 then reaches the second.
    qsizetype position = 0;
    if (const auto& cursor = m_selection.cursor()) {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items[i].id == *cursor) {
                position = i;
                break;
            }
        }
    }
    // The ends hold instead of wrapping: with five items, a step of 1 from index 4 stays at 4. The
    // list is known not to be empty here, so the upper bound is at least 0.
    const qsizetype target = std::clamp<qsizetype>(position + step, 0, m_items.size() - 1);
    return m_items[target].id;
}

void PanelViewModel::extendSelection(int step)
{
    const auto target = neighbour(step);
    if (!target)
        return;
    // The visible order is handed over because a range between two identifiers has a meaning only
    // within it.
    m_selection.extend(*target, itemIDs());
    emit selectionChanged();
}

void PanelViewModel::selectFirst()
{
    selectOnly(m_items.isEmpty() ? std::nullopt : std::optional<QUuid>(m_items.first().id));
}

void PanelViewModel::selectLast()
{
    selectOnly(m_items.isEmpty() ? std::nullopt : std::optional<QUuid>(m_items.last().id));
}

void PanelViewModel::selectAll()
{
    m_selection.selectAll(itemIDs());
    emit selectionChanged();
}

void PanelViewModel::cyclePinboard(bool forward)
{
    // The history is the empty entry at the front, so it takes its turn like a pinboard.
    QList<std::optional<QUuid>> ring{std::nullopt};
    for (const Pinboard& board : m_pinboards)
        ring.append(board.id);
    const qsizetype found = ring.indexOf(m_selectedPinboardID);
    // A pinboard missing from the list counts as the history's place.
    const qsizetype position = found < 0 ? 0 : found;
    const qsizetype count = ring.size();
    // Adding the count keeps the dividend from going negative, where % would give a negative
    // index. With two pinboards the ring has three places, and going back from the history gives
    // (0 - 1 + 3) % 3 = 2, the last pinboard.
    const qsizetype next = forward ? (position + 1) % count : (position - 1 + count) % count;
    setSelectedPinboardID(ring[next]);
}

QList<ClipItem> PanelViewModel::targets(const ClipItem& item) const
{
    if (m_selection.isMultiple() && m_selection.contains(item.id))
        return selectedItems();
    return {item};
}

QList<ClipItem> PanelViewModel::dragTargets(const ClipItem& item)
{
    // Dragging a card outside the selection replaces the selection, so targets() then answers that
    // card alone.
    if (!m_selection.contains(item.id))
        selectOnly(item.id);
    return targets(item);
}

// MARK: Commands

void PanelViewModel::requestDelete(const QList<ClipItem>& items)
{
    // Inside a pinboard even several items go without asking, as there they are merely unpinned.
    if (items.size() > 1 && !m_selectedPinboardID) {
        setPendingDeletion(items);
        return;
    }
    deleteItems(items);
}

// Looks first for a kept card after the last removed one, then for one before the first removed.
// Of A B C D E, removing B and D selects E, and removing D and E selects C. If neither side has
// one, the selection stays as it is until apply() settles it with the next list.
void PanelViewModel::moveSelectionAway(const QSet<QUuid>& removed)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (removed.contains(m_items[i].id)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    for (qsizetype i = last + 1; i < m_items.size(); ++i) {
        if (!removed.contains(m_items[i].id))
            return selectOnly(m_items[i].id);
    }
    for (qsizetype i = first - 1; i >= 0; --i) {
        if (!removed.contains(m_items[i].id))
            return selectOnly(m_items[i].id);
    }
}

void PanelViewModel::deleteItems(const QList<ClipItem>& items)
{
    if (items.isEmpty())
        return;
    QList<QUuid> ids;
    for (const ClipItem& item : items)
        ids.append(item.id);
    moveSelectionAway(QSet<QUuid>(ids.cbegin(), ids.cend()));

    // Copied now, because the user may open another pinboard before the pool thread runs, and the
    // deletion belongs to the one shown when it was asked for.
    const std::optional<QUuid> pinboard = m_selectedPinboardID;
    QPointer<PanelViewModel> self(this);
    // The task holds its own share of the store, which therefore outlives the view model if that
    // goes first. The view model itself is touched again only in the call queued back below.
    QThreadPool::globalInstance()->start([self, store = m_store, ids, pinboard] {
        std::shared_ptr<const Velmor::Error> failure;
        try {
            const QDateTime at = now();
            if (!pinboard) {
                store->deleteItems(ids, at);
            } else {
                // The first failure stops; what was removed before it stays removed.
                for (const QUuid& id : ids)
                    store->remove(id, *pinboard, at);
            }
        } catch (...) {
            failure = captureCurrentError();
        }
        // Queued to the application object, as the view model may be gone by then; self is checked
        // once the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, failure] {
                if (!self)
                    return;
                if (failure)
                    self->report(QStringLiteral("Deleting items"), *failure);
                emit self->deletionFinished();
            },
            Qt::QueuedConnection);
    });
}

void PanelViewModel::pin(const QList<ClipItem>& items, const Pinboard& pinboard)
{
    // The store puts each newly pinned item on top, so pinning in reverse keeps the list's order.
    const QDateTime at = now();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        // Tried item by item: one that fails is reported and the others are still pinned.
        try {
            m_store->add(it->id, pinboard.id, at);
        } catch (const std::exception& error) {
            report(QStringLiteral("Pinning item"), error);
        }
    }
}

void PanelViewModel::rename(const ClipItem& item, const QString& title)
{
    try {
        m_store->rename(item.id, title, now());
    } catch (const std::exception& error) {
        report(QStringLiteral("Renaming item"), error);
    }
}

std::optional<Pinboard> PanelViewModel::createPinboard(const QString& name, const QList<ClipItem>& adding)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    Pinboard board;
    try {
        board = m_store->createPinboard(trimmed, std::nullopt, now());
    } catch (const std::exception& error) {
        report(QStringLiteral("Creating pinboard"), error);
        return std::nullopt;
    }
    // Pinning needs the identifier of the created board. If an item cannot be pinned, that is
    // reported and the board is still returned.
    if (!adding.isEmpty())
        pin(adding, board);
    return board;
}

void PanelViewModel::renamePinboard(const Pinboard& pinboard, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    try {
        // Passes the name and no colour; setColor() does the opposite with the same call.
        m_store->updatePinboard(pinboard.id, trimmed, std::nullopt, now());
    } catch (const std::exception& error) {
        report(QStringLiteral("Renaming pinboard"), error);
    }
}

void PanelViewModel::setColor(const QString& colorHex, const Pinboard& pinboard)
{
    try {
        m_store->updatePinboard(pinboard.id, std::nullopt, colorHex, now());
    } catch (const std::exception& error) {
        report(QStringLiteral("Changing pinboard color"), error);
    }
}

void PanelViewModel::deletePinboard(const Pinboard& pinboard)
{
    // Leaving the pinboard before the store call moves the items query to the history first. If
    // the deletion then fails, the history stays shown.
    if (m_selectedPinboardID == pinboard.id)
        setSelectedPinboardID(std::nullopt);
    try {
        m_store->deletePinboard(pinboard.id, now());
    } catch (const std::exception& error) {
        report(QStringLiteral("Deleting pinboard"), error);
    }
}

} // namespace Pellorin
