#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipKind.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/OrderedSelection.h"
#include "PellorinCore/Pinboard.h"
#include "PellorinStorage/ClipEditing.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Pellorin {

// The observable state of the history panel and its commands: the page of items shown (the history or
// one pinboard, narrowed by the search text and the kind filter), the pinboards, which items are pinned
// where, the selection, and the store operations the panel offers. The store is observed only while
// the panel is open (from prepareForShow() to didHide()). GUI thread only; one signal per property,
// emitted only when the value really changed (selectionChanged on every write of the selection).
// Holds no widget code, so that any view can sit on top of it.
class PanelViewModel : public QObject {
    Q_OBJECT
public:
    using Selection = OrderedSelection<QUuid>;
    // A failed store operation, by its user-facing operation name ("Pinning item", ...).
    using Report = std::function<void(const QString& operation, const std::exception& error)>;

    // The page size, and the step it grows by while the user scrolls to the end of a full page.
    static constexpr qint64 pageSize = 300;
    // A card among this many last ones coming into view grows the page.
    static constexpr qsizetype loadMoreMargin = 20;
    // A burst of keystrokes in the search field costs one query, this long after the last one.
    static constexpr std::chrono::milliseconds searchDelay{60};

    // The panel's view model over the store; `report` tells the user of a failed store operation.
    PanelViewModel(std::shared_ptr<ClipEditing> store, Report report, QObject* parent = nullptr);
    ~PanelViewModel() override;

    ClipEditing& store() const { return *m_store; }
    // Tells the user of a failed store operation; the panel's views tell theirs here too.
    void report(const QString& operation, const std::exception& error) const;

    // MARK: Observable state

    // The search field's text, queried as typed; a change reloads after searchDelay.
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // The pinboard shown; absent: the whole history. A change reloads at once.
    const std::optional<QUuid>& selectedPinboardID() const { return m_selectedPinboardID; }
    void setSelectedPinboardID(const std::optional<QUuid>& id);
    // The one kind shown; absent: every kind. A change reloads at once.
    const std::optional<ClipKind>& kindFilter() const { return m_kindFilter; }
    void setKindFilter(const std::optional<ClipKind>& kind);

    // The shown items, in the store's order.
    const QList<ClipItem>& items() const { return m_items; }
    // The live pinboards in their order.
    const QList<Pinboard>& pinboards() const { return m_pinboards; }
    // For every pinned item, the pinboards holding it.
    const ClipEditing::PinnedItems& pinnedBoards() const { return m_pinnedBoards; }
    const Selection& selection() const { return m_selection; }
    // Grows by one each time the panel is prepared for showing: the search field takes focus and the
    // strip scrolls back to the start when it changes.
    int showCount() const { return m_showCount; }
    // A name dialog or the deletion confirmation is up; written by the panel view only.
    bool isPresentingDialog() const { return m_isPresentingDialog; }
    void setPresentingDialog(bool presenting);
    // Items waiting for the deletion confirmation; cleared by the panel view when it closes.
    const std::optional<QList<ClipItem>>& pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<QList<ClipItem>>& items);

    // The current page size (pageSize, grown by paging).
    qint64 limit() const { return m_limit; }
    // The items query the current state asks for.
    ClipQuery query() const;
    // Whether the store is observed (the panel is open).
    bool isObserving() const { return m_itemsObservation != nullptr; }

    // MARK: Showing and paging

    // While the panel is being shown: focus and scroll reset, search cleared, the head selected, and
    // the observations started.
    void prepareForShow();
    // After the hidden panel left the screen: the observations stop and the page size resets.
    void didHide();
    // The card of that item came into view; grows the page when it is near the end of a full page.
    void loadMoreIfNeeded(const QUuid& currentID);
    // Runs a search still waiting for its delay at once.
    void searchNow();
    // The items shown are not yet those of the current query (the search delay runs, or the query's
    // first result is still on its way).
    bool isAwaitingResults() const;
    // Takes a page the items observation delivered: the items, and the selection that follows them (a
    // single selection resting on the head follows the head; any other keeps what is still shown).
    void apply(const QList<ClipItem>& list);

    // MARK: Selection

    // The item under the selection's cursor, when it is shown.
    std::optional<ClipItem> selectedItem() const;
    // The shown selected items, in selection order.
    QList<ClipItem> selectedItems() const;
    // The cursor; writing selects exactly that identifier (or nothing).
    std::optional<QUuid> selectedID() const { return m_selection.cursor(); }
    void setSelectedID(const std::optional<QUuid>& id);
    // The arrow keys: the neighbour of the cursor by the step becomes the only selected item; nothing
    // happens without items.
    void moveSelection(int step);
    // items()[index] when there is one.
    std::optional<ClipItem> item(qsizetype visibleIndex) const;
    // A single click on a card, with the modifiers held (Meta: the context-menu click, ignored; Ctrl:
    // toggle; Shift: extend; none: select, or inside a multi-selection collapse after the double-click
    // interval).
    void click(const ClipItem& item, Qt::KeyboardModifiers modifiers);
    // A key press before the double-click interval ended: the pending collapse happens now.
    void commitPendingCollapse();
    // A double click: the pending collapse never happens.
    void cancelPendingCollapse();
    bool hasPendingCollapse() const;
    // Escape: a multi-selection becomes its cursor alone. Answers whether it collapsed.
    bool collapseSelection();
    void extendSelection(int step);
    void selectFirst();
    void selectLast();
    void selectAll();
    // Tab / Shift+Tab: history, then each pinboard, round again.
    void cyclePinboard(bool forward);
    // The items an action on this card applies to: the selection when the card is part of a
    // multi-selection, else the card alone.
    QList<ClipItem> targets(const ClipItem& item) const;
    // targets() of a dragged card, which is selected first when it was not.
    QList<ClipItem> dragTargets(const ClipItem& item);

    // MARK: Commands (failures go to the report callback, never to the caller)

    // Several history items wait for confirmation (pendingDeletion); anything else goes at once.
    void requestDelete(const QList<ClipItem>& items);
    // Deletes from the history, or inside a pinboard only unpins. The store work runs off the GUI
    // thread; the selection moves off the removed cards first.
    void deleteItems(const QList<ClipItem>& items);
    // Pins the items at the top of the pinboard, in the list's order.
    void pin(const QList<ClipItem>& items, const Pinboard& pinboard);
    // Sets the item's title; a blank one removes it.
    void rename(const ClipItem& item, const QString& title);
    // A pinboard of the trimmed name with the items pinned on it; absent for a blank name or a failure.
    std::optional<Pinboard> createPinboard(const QString& name, const QList<ClipItem>& adding);
    void renamePinboard(const Pinboard& pinboard, const QString& name);
    void setColor(const QString& colorHex, const Pinboard& pinboard);
    // Shows the history first when that pinboard is the one shown.
    void deletePinboard(const Pinboard& pinboard);

signals:
    void searchTextChanged();
    void selectedPinboardIDChanged();
    void kindFilterChanged();
    void itemsChanged();
    void pinboardsChanged();
    void pinnedBoardsChanged();
    void selectionChanged();
    void showCountChanged();
    void isPresentingDialogChanged();
    void pendingDeletionChanged();
    // A deletion's store work finished (successfully or not); the observation brings the result.
    void deletionFinished();
    // A delivered page was applied (changed or not).
    void resultsApplied();

private:
    void resetLimit();
    void reload();
    void scheduleReload();
    void observePinboards();
    void observePinnedItems();
    std::optional<QUuid> neighbour(int step) const;
    void moveSelectionAway(const QSet<QUuid>& removed);
    void selectOnly(const std::optional<QUuid>& id);
    QList<QUuid> itemIDs() const;

    std::shared_ptr<ClipEditing> m_store;
    Report m_report;

    QString m_searchText;
    std::optional<QUuid> m_selectedPinboardID;
    std::optional<ClipKind> m_kindFilter;
    QList<ClipItem> m_items;
    QList<Pinboard> m_pinboards;
    ClipEditing::PinnedItems m_pinnedBoards;
    Selection m_selection;
    int m_showCount = 0;
    bool m_isPresentingDialog = false;
    std::optional<QList<ClipItem>> m_pendingDeletion;

    qint64 m_limit = pageSize;
    // Rows the store cannot read are left out of a page, so a short page does not prove the end of
    // the history: only a grown page that brought nothing new does.
    bool m_exhausted = false;
    qsizetype m_countBeforeGrowth = -1;
    bool m_awaitingFirstResult = false;

    std::unique_ptr<Observation> m_itemsObservation;
    std::unique_ptr<Observation> m_pinboardsObservation;
    std::unique_ptr<Observation> m_pinnedObservation;
    QTimer* m_debounce = nullptr;
    QTimer* m_pendingCollapse = nullptr;
};

} // namespace Pellorin
