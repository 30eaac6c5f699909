/*
 * Drives a PanelViewModel against an in-memory ClipStore and checks what it shows, selects, pages,
 * filters, deletes and pins. Clips enter through the store, commands go through the model, and the
 * model's list catches up some time later, so tests poll with waitUntil before asserting on it.
 * The list follows the store only between prepareForShow and didHide, which is why tests open the
 * panel before they look at it. Failures the model reports are collected by operation name, so a
 * test can demand a certain one or none.
 */
#include "Panel/PanelViewModel.h"
#include "PellorinStorage/ClipStoreTesting.h"

#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorDiagnostics/Error.h"

#include "TestSupport/TestHelpers.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

// The condition never holds, so waitUntil uses up its whole timeout. This gives an unwanted update
// time to show itself; a check made at once would pass even with that update still on its way.
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

const QString plainTextType = QStringLiteral("public.utf8-plain-text");

// GoogleTest builds a new fixture object for each test, so store, model, reports and clock never
// carry over from one test to the next.
class PanelViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = ClipStore::inMemory(QStringLiteral("device"));
        // The callback keeps only the operation name and drops the exception, so tests can compare
        // reports without depending on error texts.
        model = std::make_unique<PanelViewModel>(
            store, [this](const QString& operation, const std::exception&) { reports << operation; });
    }

    // Each copy is one millisecond newer than the one before, so the order is certain.
    ClipItem copy(const QString& text)
    {
        const QList<CapturedClip::Flavor> flavors{{plainTextType, text.toUtf8(), 0}};
        const auto result = store->ingest(CapturedClip(flavors, base.addMSecs(++clock)), false);
        EXPECT_TRUE(result.has_value());
        // Read back by id, so tests hold the item as stored, with the id that later selections and
        // deletions refer to.
        return *store->item(result->id);
    }
    // Returns the clips oldest first, the reverse of the panel. After copies(3) the result is item
    // 0, item 1, item 2, while the panel has item 2 at its head.
    QList<ClipItem> copies(int count, const QString& prefix = QStringLiteral("item "))
    {
        QList<ClipItem> made;
        for (int i = 0; i < count; ++i)
            made.append(copy(prefix + QString::number(i)));
        return made;
    }

    QStringList titles() const
    {
        QStringList result;
        for (const ClipItem& item : model->items())
            result << item.displayTitle();
        return result;
    }
    // The order is that of selecting, not that of the list: clicking item 3, then item 1, then
    // item 2 gives exactly that sequence.
    QStringList selectedTitles() const
    {
        QStringList result;
        for (const ClipItem& item : model->selectedItems())
            result << item.displayTitle();
        return result;
    }
    // Compares the whole list including its order. It returns true at the first look if the list
    // already fits, so it proves an update only when the expected titles differ from those shown
    // before.
    bool showsExactly(const QStringList& expected)
    {
        return waitUntil([&] { return titles() == expected; });
    }
    // Opens the panel and waits for the history to arrive.
    void open(const QStringList& expected)
    {
        model->prepareForShow();
        // A fatal assertion leaves only the function it stands in, so after a failure here the
        // calling test still runs on. It also requires this helper to return void.
        ASSERT_TRUE(showsExactly(expected)) << titles().join(QLatin1Char(',')).toStdString();
    }
    // Finds the first card with this title, so titles within a test should be unique. A missing
    // title marks the test as failed and yields a default item instead of stopping.
    ClipItem shown(const QString& title) const
    {
        for (const ClipItem& item : model->items()) {
            if (item.displayTitle() == title)
                return item;
        }
        ADD_FAILURE() << "not shown: " << title.toStdString();
        return {};
    }

    std::shared_ptr<ClipStore> store;
    std::unique_ptr<PanelViewModel> model;
    QStringList reports;
    // Lies an hour back, so even 320 copies at one millisecond each stay well before the current
    // time passed to the store's deletions.
    QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    int clock = 0;
};

TEST_F(PanelViewModelTest, ObservesTheStoreOnlyWhileOpen)
{
    copy(QStringLiteral("alpha"));
    copy(QStringLiteral("beta"));
    EXPECT_FALSE(model->isObserving());
    open({QStringLiteral("beta"), QStringLiteral("alpha")});
    EXPECT_EQ(model->selectedID(), shown(QStringLiteral("beta")).id);

    // A new copy at the front takes the selection along while it rests on the head.
    copy(QStringLiteral("gamma"));
    ASSERT_TRUE(showsExactly({QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")}));
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("gamma")});

    model->didHide();
    EXPECT_FALSE(model->isObserving());
    copy(QStringLiteral("delta"));
    // Without this wait the next check would also pass for a model that was merely slow to receive
    // delta.
    pause(100);
    EXPECT_EQ(titles().first(), QStringLiteral("gamma")) << "a closed panel observes nothing";

    // Reopening selects the kept head at once, then the fresh list's head.
    model->prepareForShow();
    // Checked without waiting: the list from the last showing is still there, so its head can be
    // selected before the store has answered.
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("gamma")});
    ASSERT_TRUE(showsExactly(
        {QStringLiteral("delta"), QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")}));
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("delta")});
    // One showing came from open(), the other from the direct prepareForShow call.
    EXPECT_EQ(model->showCount(), 2);
}

TEST_F(PanelViewModelTest, ArrivingItemsKeepASelectionAwayFromTheHead)
{
    copies(3);
    open({QStringLiteral("item 2"), QStringLiteral("item 1"), QStringLiteral("item 0")});
    // Moves the cursor from the head, item 2, to item 1. Only a selection resting on the head
    // follows new arrivals.
    model->moveSelection(1);
    copy(QStringLiteral("new"));
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 4; }));
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 1")});

    model->selectAll();
    copy(QStringLiteral("newer"));
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 5; }));
    // Five cards are shown but four stay selected: the arriving clip does not join a selection
    // made by selectAll.
    EXPECT_EQ(model->selection().ids().size(), 4) << "a multi-selection stays as it was";

    // Deleting one of them elsewhere leaves the others selected.
    store->deleteItems({shown(QStringLiteral("item 0")).id}, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 4; }));
    EXPECT_EQ(selectedTitles(),
              (QStringList{QStringLiteral("new"), QStringLiteral("item 2"), QStringLiteral("item 1")}));
}

TEST_F(PanelViewModelTest, SearchIsDebouncedAndOnlyTheNewestQueryLands)
{
    copy(QStringLiteral("alpha"));
    copy(QStringLiteral("beta"));
    copy(QStringLiteral("gamma"));
    open({QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")});

    QList<QStringList> delivered;
    // Connected after open(), so the delivery of the initial history is not recorded and the list
    // holds search results only.
    QObject::connect(model.get(), &PanelViewModel::itemsChanged, [&] { delivered << titles(); });
    model->setSearchText(QStringLiteral("alp"));
    model->setSearchText(QStringLiteral("gam"));
    EXPECT_EQ(titles().size(), 3) << "nothing is queried before the search delay";
    model->setSearchText(QStringLiteral("bet"));
    ASSERT_TRUE(showsExactly({QStringLiteral("beta")}));
    // Leaves time for a late result of "alp" or "gam" to arrive. Either would add a second entry
    // to delivered and fail the comparison.
    pause(150);
    EXPECT_EQ(delivered, QList<QStringList>{{QStringLiteral("beta")}}) << "earlier queries never landed";

    model->setSearchText(QStringLiteral("zzz"));
    ASSERT_TRUE(showsExactly({}));
    // With no card left to select, the cursor becomes empty rather than keeping the id of a hidden
    // card.
    EXPECT_FALSE(model->selectedID().has_value());

    // Opening again clears a left-over search and the page size.
    model->didHide();
    open({QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")});
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_EQ(model->limit(), PanelViewModel::pageSize);
}

TEST_F(PanelViewModelTest, KindFilterAndPinboardReloadOnlyOnARealChange)
{
    copy(QStringLiteral("text"));
    // Ingested with the same plain-text flavor as the first clip, yet the link filter below finds
    // it, so the kind follows from the text itself.
    copy(QStringLiteral("https://example.org/"));
    open({QStringLiteral("https://example.org/"), QStringLiteral("text")});

    int kindSignals = 0;
    QObject::connect(model.get(), &PanelViewModel::kindFilterChanged, [&] { ++kindSignals; });
    model->setKindFilter(ClipKind::link);
    ASSERT_TRUE(showsExactly({QStringLiteral("https://example.org/")}));
    model->setKindFilter(ClipKind::link);
    // Two calls with the same filter give one signal. The count is read before the filter is
    // cleared, as clearing it is a real change again.
    EXPECT_EQ(kindSignals, 1);
    model->setKindFilter(std::nullopt);
    ASSERT_TRUE(showsExactly({QStringLiteral("https://example.org/"), QStringLiteral("text")}));
}

TEST_F(PanelViewModelTest, PagingGrowsNearTheEndOfAFullPage)
{
    copies(305);
    model->prepareForShow();
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 300; }));
    // Index 279 is the 280th card, with 20 cards after it. The last 20 of 300 are indexes 280 to
    // 299, so this one is just outside.
    model->loadMoreIfNeeded(model->items()[279].id);
    EXPECT_EQ(model->limit(), 300) << "the 280th card is not among the last 20";
    // The first card inside the last 20 raises the limit at once, while the further items arrive
    // later and need the wait below.
    model->loadMoreIfNeeded(model->items()[280].id);
    EXPECT_EQ(model->limit(), 600);
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 305; }));

    // A page the store could not fill ends the paging: no query for a page it has no items for.
    model->loadMoreIfNeeded(model->items().last().id);
    EXPECT_EQ(model->limit(), 600);

    model->didHide();
    EXPECT_EQ(model->limit(), 300);
}

TEST_F(PanelViewModelTest, ASmallHistoryOrSearchIsQueriedOnce)
{
    copies(12);
    model->prepareForShow();
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 12; }));
    // Every card of a short list is near its end and asks for more as it is drawn.
    for (const ClipItem& item : model->items())
        model->loadMoreIfNeeded(item.id);
    // All 12 cards lie within the last 20, but 12 items do not fill a page of 300, so the limit
    // must stay put.
    EXPECT_EQ(model->limit(), PanelViewModel::pageSize);

    model->setSearchText(QStringLiteral("item 1"));
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 3; })); // 1, 10, 11
    model->loadMoreIfNeeded(model->items().last().id);
    EXPECT_EQ(model->limit(), PanelViewModel::pageSize);
}

TEST_F(PanelViewModelTest, AShortPageOfUnreadableRowsDoesNotEndThePaging)
{
    const QList<ClipItem> made = copies(320);
    // Three rows of the newest page carry a kind this version cannot read: the store leaves them out.
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        // The clips are stored oldest first, so the first page of 300 covers made[319] down to
        // made[20]. All three changed rows fall into it, which leaves 297 readable items on that
        // page and 317 of 320 overall.
        for (int i : {319, 318, 100 + 119})
            db.execute(QStringLiteral("UPDATE clip_item SET kind = 'hologram' WHERE id = ?"), {made[i].id});
    });
    model->prepareForShow();
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 297; }));
    // The page holds 297 items, fewer than its limit of 300, and must still count as full. Judging
    // by the number of delivered items alone would end the paging here and never reach the 20
    // oldest clips.
    model->loadMoreIfNeeded(model->items().last().id);
    EXPECT_EQ(model->limit(), 600);
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 317; }))
        << "the rows beyond the first page are reached";
}

TEST_F(PanelViewModelTest, ClicksFollowTheirModifiers)
{
    copies(4);
    open({QStringLiteral("item 3"), QStringLiteral("item 2"), QStringLiteral("item 1"),
          QStringLiteral("item 0")});
    const ClipItem a = shown(QStringLiteral("item 3"));
    const ClipItem b = shown(QStringLiteral("item 2"));
    const ClipItem c = shown(QStringLiteral("item 1"));

    model->click(c, Qt::MetaModifier);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 3")}) << "Meta-click opens the menu only";
    model->click(a, Qt::ControlModifier);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 3")}) << "the only selected card stays";
    // With both modifiers held, Control wins: the card is added alone. A range from item 3 to item
    // 1 would have taken in item 2 as well.
    model->click(c, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(), (QStringList{QStringLiteral("item 3"), QStringLiteral("item 1")}));
    model->click(b, Qt::ControlModifier);
    EXPECT_EQ(selectedTitles(),
              (QStringList{QStringLiteral("item 3"), QStringLiteral("item 1"), QStringLiteral("item 2")}));
    // A card inside the selection stands for all three selected cards; item 0 lies outside it and
    // stands only for itself.
    EXPECT_EQ(model->targets(a).size(), 3);
    EXPECT_EQ(model->targets(shown(QStringLiteral("item 0"))).size(), 1);

    // A plain click inside the multi-selection waits for the double-click interval.
    model->click(c, {});
    EXPECT_EQ(model->selection().ids().size(), 3);
    // The cursor moves to the clicked card at once; only the shrinking of the selection is put
    // off.
    EXPECT_EQ(model->selectedID(), c.id);
    // The wait depends on the platform's double-click interval, so the timeout is that interval
    // plus three seconds of slack.
    ASSERT_TRUE(waitUntil([&] { return model->selection().ids().size() == 1; },
                          QGuiApplication::styleHints()->mouseDoubleClickInterval() + 3000));
    EXPECT_EQ(model->selectedID(), c.id);

    // A key press collapses at once; a double click never.
    model->selectAll();
    model->click(b, {});
    // Carries out the waiting collapse now, so the next line can check the result without polling.
    model->commitPendingCollapse();
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 2")});
    model->selectAll();
    model->click(b, {});
    // Drops the waiting collapse, so all four cards stay selected and a double click can act on
    // the whole group.
    model->cancelPendingCollapse();
    EXPECT_FALSE(model->hasPendingCollapse());
    EXPECT_EQ(model->selection().ids().size(), 4);

    model->setSelectedID(std::nullopt);
    model->click(c, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 1")}) << "Shift-click without a selection";
}

TEST_F(PanelViewModelTest, KeyboardSelectionStopsAtTheEnds)
{
    copies(3);
    open({QStringLiteral("item 2"), QStringLiteral("item 1"), QStringLiteral("item 0")});
    model->moveSelection(-1);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 2")});
    model->selectLast();
    model->moveSelection(1);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 0")});
    // A random id matches no card. The move then starts from index 0, and one step leads to index
    // 1, which is item 1.
    model->setSelectedID(QUuid::createUuid());
    model->moveSelection(1);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 1")})
        << "no shown cursor counts as the first";

    model->extendSelection(1);
    EXPECT_EQ(selectedTitles(), (QStringList{QStringLiteral("item 1"), QStringLiteral("item 0")}));
    // The cursor went along to item 0 when the selection was extended, so that is the card that
    // remains. The result tells whether there was anything to collapse, hence false on the second
    // call.
    EXPECT_TRUE(model->collapseSelection());
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("item 0")});
    EXPECT_FALSE(model->collapseSelection());
    EXPECT_EQ(model->item(2)->displayTitle(), QStringLiteral("item 0"));
    EXPECT_FALSE(model->item(3).has_value());
    EXPECT_FALSE(model->item(-1).has_value());
}

TEST_F(PanelViewModelTest, DeletingMovesTheSelectionToTheCardTakingTheirPlace)
{
    struct Case {
        QList<int> deleted; // positions among six shown cards
        // Also a position in the list as it was before the deletion; empty means the selection
        // must not change.
        std::optional<int> selectedAfter;
    };
    // Removing 2 and 3 selects 4, the next card that stays. Removing 4 and 5 leaves nothing behind
    // them, so the choice falls back to 3. Removing all six leaves no card to choose.
    const QList<Case> cases{{{2, 3}, 4}, {{4, 5}, 3}, {{0, 1, 2, 3, 4, 5}, std::nullopt}};
    for (const Case& c : cases) {
        store->deleteAll(true, QDateTime::currentDateTimeUtc());
        model->didHide();
        copies(6);
        model->prepareForShow();
        ASSERT_TRUE(waitUntil([&] { return model->items().size() == 6; }));
        // Positions are looked up in this copy, because the model's own list shrinks once the
        // deletion arrives.
        const QList<ClipItem> before = model->items();
        QList<ClipItem> doomed;
        for (int position : c.deleted)
            doomed << before[position];
        // Puts the cursor on position 5. In the first case that card is not deleted, and the
        // selection still has to move to position 4.
        model->selectLast();
        const auto selectedBefore = model->selectedID();
        model->deleteItems(doomed);
        // Checked without waiting: the selection moves within deleteItems itself, before the
        // shorter list arrives.
        if (c.selectedAfter)
            EXPECT_EQ(model->selectedID(), before[*c.selectedAfter].id);
        else
            EXPECT_EQ(model->selectedID(), selectedBefore) << "everything shown goes: selection unchanged";
        ASSERT_TRUE(waitUntil([&] { return model->items().size() == 6 - c.deleted.size(); }));
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PanelViewModelTest, SeveralHistoryItemsAskBeforeTheyGo)
{
    copies(3);
    open({QStringLiteral("item 2"), QStringLiteral("item 1"), QStringLiteral("item 0")});
    // A single item is deleted without a question, so no pending deletion is left afterwards.
    model->requestDelete({shown(QStringLiteral("item 2"))});
    ASSERT_TRUE(showsExactly({QStringLiteral("item 1"), QStringLiteral("item 0")}));
    EXPECT_FALSE(model->pendingDeletion().has_value());

    const QList<ClipItem> both = model->items();
    model->requestDelete(both);
    ASSERT_TRUE(model->pendingDeletion().has_value());
    EXPECT_EQ(model->pendingDeletion()->size(), 2);
    pause(100);
    EXPECT_EQ(titles().size(), 2) << "nothing goes before the confirmation";

    // Inside a pinboard several items are only unpinned, without asking.
    const auto board = model->createPinboard(QStringLiteral("Work"), both);
    ASSERT_TRUE(board);
    // Clears the request left from above; otherwise the check after the next requestDelete could
    // not tell an old question from a new one.
    model->setPendingDeletion(std::nullopt);
    model->setSelectedPinboardID(board->id);
    ASSERT_TRUE(showsExactly({QStringLiteral("item 1"), QStringLiteral("item 0")}));
    model->requestDelete(model->items());
    EXPECT_FALSE(model->pendingDeletion().has_value());
    ASSERT_TRUE(showsExactly({}));
    EXPECT_EQ(store->items(ClipQuery(QString(), {}, 10)).size(), 2) << "unpinned items stay in the history";
}

TEST_F(PanelViewModelTest, PinboardCommands)
{
    copies(3);
    open({QStringLiteral("item 2"), QStringLiteral("item 1"), QStringLiteral("item 0")});
    // Pinned in selection order, at the top of the pinboard.
    model->click(shown(QStringLiteral("item 0")), {});
    model->click(shown(QStringLiteral("item 2")), Qt::ControlModifier);
    model->click(shown(QStringLiteral("item 1")), Qt::ControlModifier);
    const auto board = model->createPinboard(QStringLiteral("  Work \n"), model->selectedItems());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->name, QStringLiteral("Work"));
    // Only white space remains nothing after trimming, so no pinboard is made and nothing is
    // reported as a failure.
    EXPECT_FALSE(model->createPinboard(QStringLiteral(" \t "), {}).has_value());
    // One pinboard holds three clips, and pinnedBoards reaches 3, so its size goes by pinned clips
    // and not by pinboards.
    ASSERT_TRUE(
        waitUntil([&] { return model->pinboards().size() == 1 && model->pinnedBoards().size() == 3; }));
    model->setSelectedPinboardID(board->id);
    ASSERT_TRUE(showsExactly({QStringLiteral("item 0"), QStringLiteral("item 2"), QStringLiteral("item 1")}));

    model->renamePinboard(*board, QStringLiteral("   "));
    model->renamePinboard(*board, QStringLiteral(" Home "));
    model->setColor(QStringLiteral("#FF0000"), *board);
    ASSERT_TRUE(waitUntil([&] {
        return model->pinboards().size() == 1 && model->pinboards()[0].name == QStringLiteral("Home") &&
               model->pinboards()[0].colorHex == QStringLiteral("#FF0000");
    }));

    // Tab cycles history, the pinboards, and round again.
    const auto second = model->createPinboard(QStringLiteral("Second"), {});
    ASSERT_TRUE(waitUntil([&] { return model->pinboards().size() == 2; }));
    model->setSelectedPinboardID(std::nullopt);
    QList<std::optional<QUuid>> visited;
    // Three steps from the history visit Work, Second and then the history again, which is the
    // empty value.
    for (int i = 0; i < 3; ++i) {
        model->cyclePinboard(true);
        visited << model->selectedPinboardID();
    }
    EXPECT_EQ(visited, (QList<std::optional<QUuid>>{board->id, second->id, std::nullopt}));
    // Going backwards from the history wraps round to the last pinboard.
    model->cyclePinboard(false);
    EXPECT_EQ(model->selectedPinboardID(), second->id);

    // Deleting the open pinboard shows the history before the store is asked; so does a deletion
    // made elsewhere.
    model->deletePinboard(*second);
    EXPECT_FALSE(model->selectedPinboardID().has_value());
    model->setSelectedPinboardID(board->id);
    // Deleted behind the model's back, so the model learns of it only by observing the store, and
    // the check has to wait.
    store->deletePinboard(board->id, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(waitUntil([&] { return !model->selectedPinboardID().has_value(); }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char(',')).toStdString();
}

TEST_F(PanelViewModelTest, StoreFailuresAreReportedUnderTheirNames)
{
    copies(1);
    open({QStringLiteral("item 0")});
    Pinboard missing;
    missing.id = QUuid::createUuid();
    // A closed store stands in for any failure of the database.
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(QStringLiteral("DROP TABLE pinboard_entry"));
        db.execute(QStringLiteral("DROP TABLE pinboard"));
    });
    EXPECT_FALSE(model->createPinboard(QStringLiteral("Work"), model->items()).has_value());
    // An exact comparison works here because the failure is reported before createPinboard
    // returns.
    EXPECT_EQ(reports, QStringList{QStringLiteral("Creating pinboard")});
    model->setSelectedPinboardID(missing.id);
    model->deleteItems(model->items());
    // Looks for the one name instead of comparing the whole list, since other work on the missing
    // tables may add reports of its own, and this one may arrive after the call has returned.
    ASSERT_TRUE(waitUntil([&] { return reports.contains(QStringLiteral("Deleting items")); }));
}

} // namespace
