/*
 * Checks how pinboards are made, renamed, ordered and deleted, and how items are pinned to them.
 * Each test starts from its own in-memory store and gives every change an explicit time, so stored
 * times can be compared exactly. Results are read through the store's own calls, and with plain
 * SQL where those calls hide something, such as the rows of deleted pinboards and entries. The
 * rows of change_log tell a call that wrote something from one that was ignored. The last test
 * listens to the streams and waits for the state it expects.
 */
#include "PellorinStorage/ChangeLog.h"
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/DerivedUUID.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/FractionalIndex.h"

#include "StoreTestSupport.h"
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using PellorinTest::waitUntil;

namespace {

// The log is matched on the text that ChangeLog::idText makes of an id, while the entry table is
// asked with the QUuid itself.
qint64 changeRows(ClipStore& store, const QString& entity, const QString& op, const QUuid& id)
{
    return count(
        store, QStringLiteral("SELECT COUNT(*) FROM change_log WHERE entity = ? AND op = ? AND entityID = ?"),
        {entity, op, ChangeLog::idText(id)});
}

// An empty search text limited to one pinboard lists its pins in the order the store shows them,
// so the tests see positions without reading sort keys.
QList<QUuid> pinnedOrder(ClipStore& store, const QUuid& pinboardID)
{
    QList<QUuid> ids;
    for (const ClipItem& item : store.items(ClipQuery(QString(), pinboardID, {}, std::nullopt, 100)))
        ids.append(item.id);
    return ids;
}

} // namespace

// The colour follows from the number of live pinboards, wrapping after the tenth: with 0 live it
// is the first, with 9 it is at(9), with 10 the first again.
TEST(ClipStorePinboardsTest, NewPinboardsComeLastWithPaletteColoursCountingOnlyLiveOnes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev-1"));
    const Pinboard first = store->createPinboard(QStringLiteral("Work"), std::nullopt, at(100));
    // With no neighbour on either side, the first key is the one between nothing and nothing.
    EXPECT_EQ(first.sortKey, FractionalIndex::between(std::nullopt, std::nullopt));
    EXPECT_EQ(first.colorHex, Pinboard::palette().first());
    EXPECT_EQ(first.zoneName, Pinboard::defaultZoneName(first.id));
    EXPECT_EQ(first.deviceID, QStringLiteral("dev-1"));
    EXPECT_EQ(first.createdAt, at(100));
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboard"), QStringLiteral("upsert"), first.id), 1);

    QList<Pinboard> made{first};
    for (int i = 1; i < 10; ++i)
        made.append(store->createPinboard(QStringLiteral("P%1").arg(i), std::nullopt, at(100 + i)));
    EXPECT_EQ(made[9].colorHex, Pinboard::palette().at(9));
    // The list is compared whole with the order of making, so a new pinboard that sorted anywhere
    // but last would fail here.
    EXPECT_EQ(store->pinboards(), made);
    EXPECT_EQ(store->createPinboard(QStringLiteral("eleventh"), std::nullopt, at(200)).colorHex,
              Pinboard::palette().first());

    // The deleted row stays in the table, so twelve rows exist when "next" is made but eleven are
    // live. 11 wraps to at(1); counting the deleted one too would give at(2).
    store->deletePinboard(made[3].id, at(300));
    const Pinboard explicitColour =
        store->createPinboard(QStringLiteral("red"), QStringLiteral("#FF0000"), at(400));
    EXPECT_EQ(explicitColour.colorHex, QStringLiteral("#FF0000"));
    // Ten live ones before this: 11 - 1 deleted + the red one.
    EXPECT_EQ(store->createPinboard(QStringLiteral("next"), std::nullopt, at(500)).colorHex,
              Pinboard::palette().at(1));
    // Eleven made, one deleted, then "red" and "next": 11 - 1 + 2 = 12.
    EXPECT_EQ(store->pinboards().size(), 12);
    EXPECT_EQ(store->pinboards().last().name, QStringLiteral("next"));
}

// Both pinboards are made at the same time, so their positions cannot come from createdAt.
TEST(ClipStorePinboardsTest, NamesAreStoredAsGivenEvenEmptyOrVeryLong)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QString longName(10000, u'n');
    const Pinboard empty = store->createPinboard(QString(), std::nullopt, at(100));
    const Pinboard longOne = store->createPinboard(longName, std::nullopt, at(100));
    // QString() equals any empty string, so this holds whether the name comes back null or empty.
    EXPECT_EQ(store->pinboards().at(0).name, QString());
    EXPECT_EQ(store->pinboards().at(1).name, longName);
    // The new name is one the other pinboard already has: names need not be unique, and renaming
    // moves nothing.
    store->updatePinboard(empty.id, longName, std::nullopt, at(200));
    EXPECT_EQ(store->pinboards().at(0).name, longName);
    EXPECT_EQ(store->pinboards().at(1).id, longOne.id);
}

TEST(ClipStorePinboardsTest, UpdatesChangeOnlyLivePinboards)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const Pinboard board = store->createPinboard(QStringLiteral("A"), QStringLiteral("#111111"), at(100));
    // A nullopt leaves its field as it was, but the call still counts as a change: modifiedAt
    // moves to 200 and an upsert is logged.
    store->updatePinboard(board.id, std::nullopt, std::nullopt, at(200));
    Pinboard expected = board;
    expected.modifiedAt = at(200);
    EXPECT_EQ(store->pinboards(), QList<Pinboard>{expected});
    store->updatePinboard(board.id, QStringLiteral("B"), QStringLiteral("#222222"), at(300));
    EXPECT_EQ(store->pinboards().first().name, QStringLiteral("B"));
    EXPECT_EQ(store->pinboards().first().colorHex, QStringLiteral("#222222"));
    // One upsert from making the pinboard and one from each of the two updates.
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboard"), QStringLiteral("upsert"), board.id), 3);

    store->deletePinboard(board.id, at(400));
    store->updatePinboard(board.id, QStringLiteral("C"), std::nullopt, at(500));
    store->updatePinboard(QUuid::createUuid(), QStringLiteral("C"), std::nullopt, at(500));
    // The deletion is logged under its own op, so the count stays at three unless the update of
    // the deleted pinboard wrote something.
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboard"), QStringLiteral("upsert"), board.id), 3);
    // Read from the table because pinboards() leaves out deleted ones.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT name FROM pinboard")), SqlValue(QStringLiteral("B")));
}

// An item has one entry per pinboard for good: pinning again moves it to the front, and removing
// only marks it deleted until the next pin.
TEST(ClipStorePinboardsTest, PinningPutsTheItemFirstAndRevivesItsEntry)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const Pinboard board = store->createPinboard(QStringLiteral("A"), std::nullopt, at(1));
    const QUuid a = insertText(*store, QStringLiteral("alpha"), at(10));
    const QUuid b = insertText(*store, QStringLiteral("bravo"), at(20));
    // The entry's id is derived from the ids of the pinboard and the item, so the test knows it
    // before the pin exists and a later pin of the same pair meets the same row.
    const QUuid entryA = UUIDs::derived({board.id, a});

    store->add(a, board.id, at(100));
    store->add(b, board.id, at(200));
    EXPECT_EQ(pinnedOrder(*store, board.id), (QList<QUuid>{b, a}));
    store->add(a, board.id, at(300));
    EXPECT_EQ(pinnedOrder(*store, board.id), (QList<QUuid>{a, b}));
    // One upsert for the first pin and one for the move to the front.
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboardEntry"), QStringLiteral("upsert"), entryA), 2);

    store->remove(a, board.id, at(400));
    EXPECT_EQ(pinnedOrder(*store, board.id), (QList<QUuid>{b}));
    store->remove(a, board.id, at(450)); // not on it any more: nothing
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboardEntry"), QStringLiteral("delete"), entryA), 1);

    store->add(a, board.id, at(500));
    EXPECT_EQ(pinnedOrder(*store, board.id), (QList<QUuid>{a, b}));
    // The revived entry is the old row: still one for the item, with addedAt from the first pin at
    // 100 rather than 300 or 500, and deletedAt null again.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry WHERE itemID = ?"), {a}), 1);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT addedAt FROM pinboard_entry WHERE id = ?"), {entryA}),
              SqlValue(at(100)));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard_entry WHERE id = ?"), {entryA}),
              SqlValue());
}

TEST(ClipStorePinboardsTest, PinningToOrFromSomethingNotLiveDoesNothing)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const Pinboard board = store->createPinboard(QStringLiteral("A"), std::nullopt, at(1));
    const Pinboard gone = store->createPinboard(QStringLiteral("B"), std::nullopt, at(1));
    store->deletePinboard(gone.id, at(2));
    const QUuid item = insertText(*store, QStringLiteral("alpha"), at(10));
    const QUuid deleted = insertText(*store, QStringLiteral("bravo"), at(10));
    store->deleteItems({deleted}, at(20));
    // Counted after the setup, which logs rows of its own, so a difference can come only from the
    // calls below.
    const qint64 logRows = count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log"));

    // In each call one side is not live: a deleted pinboard, a deleted item, an unknown item, an
    // unknown pinboard.
    store->add(item, gone.id, at(30));
    store->add(deleted, board.id, at(30));
    store->add(QUuid::createUuid(), board.id, at(30));
    store->add(item, QUuid::createUuid(), at(30));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry")), 0);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log")), logRows);

    // addText into a deleted pinboard stores the text but pins nothing.
    const auto typed = store->addText(QStringLiteral("typed"), std::nullopt, gone.id, at(40));
    ASSERT_TRUE(typed);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry")), 0);
    const auto pinned = store->addText(QStringLiteral("typed"), std::nullopt, board.id, at(50));
    // The text is already stored, so the same item comes back and is now pinned.
    EXPECT_EQ(pinned, typed);
    EXPECT_EQ(pinnedOrder(*store, board.id), QList<QUuid>{*typed});
}

TEST(ClipStorePinboardsTest, DeletingAPinboardTombstonesItsLiveEntriesOnly)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const Pinboard board = store->createPinboard(QStringLiteral("A"), std::nullopt, at(1));
    QList<QUuid> items;
    for (int i = 0; i < 4; ++i) {
        items.append(insertText(*store, QStringLiteral("item %1").arg(i), at(10 + i)));
        store->add(items.last(), board.id, at(20 + i));
    }
    // This entry has its own deletion time before the pinboard goes, and must keep it.
    store->remove(items[3], board.id, at(30));

    store->deletePinboard(board.id, at(100));
    EXPECT_TRUE(store->pinboards().isEmpty());
    // Of the four entries, three were still live at 100; the one removed at 30 is not logged
    // again.
    EXPECT_EQ(count(*store,
                    QStringLiteral(
                        "SELECT COUNT(*) FROM change_log WHERE entity = 'pinboardEntry' AND op = 'delete' "
                        "AND changedAt = ?"),
                    {at(100)}),
              3);
    // The pinboard's own row is logged after those of its entries, so reading by seq meets the
    // entries' deletions first.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT entity FROM change_log ORDER BY seq DESC LIMIT 1")),
              SqlValue(QStringLiteral("pinboard")));
    EXPECT_EQ(
        scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard_entry WHERE itemID = ?"), {items[3]}),
        SqlValue(at(30)));
    // item() also returns deleted items, so finding one is not enough: its deletedAt has to be
    // empty as well.
    for (const QUuid& item : items)
        EXPECT_TRUE(store->item(item) && !store->item(item)->deletedAt);

    // Unlike removing a pin twice, deleting a pinboard twice writes again: its time moves from 100
    // to 200 and a second delete is logged.
    store->deletePinboard(board.id, at(200));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard")), SqlValue(at(200)));
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboard"), QStringLiteral("delete"), board.id), 2);
}

TEST(ClipStorePinboardsTest, StreamsFollowPinboardsAndPins)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QObject receiver;
    // Declared before the streams, so the lists the callbacks write to are destroyed after them.
    QList<QList<Pinboard>> boards;
    QList<ClipStore::PinnedItems> pins;
    auto boardStream =
        store->pinboardsStream(&receiver, [&](const QList<Pinboard>& value) { boards.append(value); });
    auto pinStream =
        store->pinnedItemsStream(&receiver, [&](const ClipStore::PinnedItems& value) { pins.append(value); });
    // Each stream begins with the present state, here empty, before anything has changed.
    ASSERT_TRUE(waitUntil([&] { return boards.size() == 1 && pins.size() == 1; }));
    EXPECT_TRUE(boards[0].isEmpty());
    EXPECT_TRUE(pins[0].isEmpty());

    const Pinboard a = store->createPinboard(QStringLiteral("A"), std::nullopt, at(1));
    const Pinboard b = store->createPinboard(QStringLiteral("B"), std::nullopt, at(2));
    ASSERT_TRUE(waitUntil([&] { return !boards.isEmpty() && boards.last() == QList<Pinboard>{a, b}; }));

    const QUuid item = insertText(*store, QStringLiteral("alpha"), at(10));
    store->add(item, a.id, at(20));
    store->add(item, b.id, at(30));
    const ClipStore::PinnedItems both{{item, {a.id, b.id}}};
    ASSERT_TRUE(waitUntil([&] { return pins.last() == both; }));

    // Once its last pin is gone the item leaves the map altogether, instead of staying with no
    // pinboards.
    store->remove(item, a.id, at(40));
    store->remove(item, b.id, at(50));
    ASSERT_TRUE(waitUntil([&] { return pins.last().isEmpty(); }));

    // Deleting the item tombstones its entries, and the map follows.
    store->add(item, a.id, at(60));
    // The last map was already empty before this pin. Without waiting for the pin to show, the
    // wait after the deletion could pass on that older value.
    ASSERT_TRUE(waitUntil([&] { return pins.last().size() == 1; }));
    store->deleteItems({item}, at(70));
    ASSERT_TRUE(waitUntil([&] { return pins.last().isEmpty(); }));
}
