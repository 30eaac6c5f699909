/*
 * Exercises how a clip store removes things: direct deletion, clearing, retention limits,
 * tombstone purging and the sweep of unrecorded payload files, with renaming and use counting
 * beside them. Each test builds its own store, in memory or in a disk folder, fills it at chosen
 * times, runs one operation with an explicit time and then reads the tables, the search index, the
 * change log and the files back through SQL and the store's own queries. No state passes between
 * tests. The helpers write pins and rows straight through the writer connection where an ordinary
 * call would not give the wanted situation. The later tests hook into the single steps of long
 * work, to let copies in or stop it midway.
 */
#include "PellorinStorage/ChangeLog.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/Records.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <utime.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

// A live pin written directly, so these tests do not depend on the pinning operations.
QUuid pinDirectly(ClipStore& store, const QUuid& itemID, const QDateTime& when)
{
    // Every call makes a pinboard of its own, so two pins never share one. The identifier handed
    // back is that of the entry, not of the board, because a deletion marks and logs the entry.
    const QUuid pinboardID = QUuid::createUuid();
    const QUuid entryID = QUuid::createUuid();
    // These inserts add no change log row of their own, so a test can read any pinboardEntry row
    // in the log as the work of the deletion.
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(QStringLiteral(
                       "INSERT INTO pinboard (id, name, colorHex, sortKey, zoneName, isShared, createdAt, "
                       "modifiedAt, deviceID) VALUES (?, 'P', '#fff', 'V', 'z', 0, ?, ?, 'dev')"),
                   {pinboardID, when, when});
        db.execute(QStringLiteral(
                       "INSERT INTO pinboard_entry (id, pinboardID, itemID, sortKey, addedAt, modifiedAt) "
                       "VALUES (?, ?, ?, 'V', ?, ?)"),
                   {entryID, pinboardID, itemID, when, when});
    });
    return entryID;
}

// Counts over the whole life of the store, not since the last call: a tombstone made while setting
// up is in the number too.
qint64 changeRows(ClipStore& store, const QString& entity, const QString& op)
{
    return count(store, QStringLiteral("SELECT COUNT(*) FROM change_log WHERE entity = ? AND op = ?"),
                 {entity, op});
}

// False for a tombstone and for an item whose row is gone altogether. Where the difference
// matters, as after a purge, test store.item(id) itself, which still answers for tombstones.
bool isLive(ClipStore& store, const QUuid& id)
{
    const auto item = store.item(id);
    return item && !item->deletedAt;
}

// Payload files and blob rows are found by this digest of the content, so a test can work out a
// file's path without asking the item.
QString digestOf(const QByteArray& bytes)
{
    return ContentHasher::hash(bytes);
}

// Sets access and modification time alike, in whole seconds. The ASSERT leaves only this helper
// when it fails; the calling test is marked failed but runs on.
void setModified(const QString& path, const QDateTime& when)
{
    struct utimbuf times;
    times.actime = times.modtime = when.toSecsSinceEpoch();
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST(ClipStoreDeletionTest, DeletingMakesATombstoneWithoutContentAndLogsItAndItsPins)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // The source application is given here, and a title and a pin are added below, so that the
    // checks for cleared fields have something that was there to be cleared.
    const auto ingested = store->ingest(textClip(QStringLiteral("secret text"), at(100),
                                                 QStringLiteral("org.example.app"), QStringLiteral("App")),
                                        false);
    ASSERT_TRUE(ingested);
    const QUuid id = ingested->itemID();
    store->rename(id, QStringLiteral("Title"), at(110));
    const QUuid entry = pinDirectly(*store, id, at(120));

    // The second identifier belongs to no item. It must be passed over without an error and
    // without a log row, which is why one item deletion is expected in the log, not two.
    store->deleteItems({id, QUuid::createUuid()}, at(200));

    // Reads the raw record, since the tombstone's emptied columns are what matters here.
    const auto record =
        ClipStoreTesting::writer(*store).read([&](Connection& db) { return ItemRecord::fetch(db, id); });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deletedAt, at(200));
    EXPECT_EQ(record->modifiedAt, at(200));
    EXPECT_EQ(record->title, std::nullopt);
    EXPECT_EQ(record->previewText, QString());
    EXPECT_EQ(record->contentHash, QString());
    EXPECT_EQ(record->sourceAppBundleID, std::nullopt);
    EXPECT_EQ(record->sourceAppName, std::nullopt);
    EXPECT_EQ(record->searchRowID, std::nullopt);
    // What says nothing of the content outlives the deletion: the creation time and the size stay
    // on the tombstone.
    EXPECT_EQ(record->createdAt, at(100));
    EXPECT_GT(record->byteSize, 0);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), 0);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_fts")), 0);
    // The pin falls in the same operation and carries the same time as its item, both in its own
    // row and in its log row.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard_entry WHERE id = ?"), {entry}),
              SqlValue(at(200)));
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")), 1);
    // The log keeps identifiers as text, so the entry's identifier goes through ChangeLog::idText
    // before it is compared.
    EXPECT_EQ(count(*store,
                    QStringLiteral(
                        "SELECT COUNT(*) FROM change_log WHERE entity = 'pinboardEntry' AND op = 'delete' "
                        "AND entityID = ? AND changedAt = ?"),
                    {ChangeLog::idText(entry), at(200)}),
              1);

    // Deleting again, or deleting nothing, writes nothing more.
    store->deleteItems({id}, at(300));
    store->deleteItems({}, at(300));
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")), 1);
    // The first deletion's time stands. Moving it to 300 would keep the tombstone longer from a
    // purge by age.
    EXPECT_EQ(store->item(id)->deletedAt, at(200));

    // The same text copied again is a new item, never the tombstone revived.
    const auto again = store->ingest(textClip(QStringLiteral("secret text"), at(400)), false);
    // The tombstone's contentHash was emptied above, so it no longer stands for this text and the
    // copy gets an identifier of its own.
    ASSERT_TRUE(again);
    EXPECT_NE(again->itemID(), id);
}

TEST(ClipStoreDeletionTest, DeletionsWorkInChunksAcrossTheInListLimit)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<QUuid> ids;
    for (int i = 0; i < 1201; ++i)
        ids.append(insertText(*store, QStringLiteral("item %1").arg(i), at(1000 + i)));
    const QUuid kept = insertText(*store, QStringLiteral("kept"), at(5000));
    // The whole list goes in one call, and the result must not show where it was split: 1,202
    // items are stored, 1,201 become tombstones with one log row each, and one stays live.
    store->deleteItems(ids, at(9000));
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")), 1201);
    EXPECT_EQ(store->statistics().itemCount, 1);
    EXPECT_TRUE(isLive(*store, kept));
}

TEST(ClipStoreDeletionTest, AManyChunkDeletionTouchesExactlyTheChosenItems)
{
    // 1,300 items; every second is chosen, listed newest first so the list order is not the storage
    // order. The list also names an item twice (in different chunks), an unknown identifier and a
    // tombstone. Some chosen and some kept items are pinned.
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<QUuid> ids;
    // The number makes each text findable alone, while the word zq is in all of them and lets one
    // search count everything still indexed.
    for (int i = 0; i < 1300; ++i)
        ids.append(insertText(*store, QStringLiteral("entry number %1 zq").arg(i), at(1000 + i)));
    const QUuid tombstone = insertText(*store, QStringLiteral("already gone"), at(900));
    store->deleteItems({tombstone}, at(950));
    // Takes indexes 1299, 1297 and so on down to 1, which is 650 of the 1,300 items.
    QList<QUuid> chosen;
    for (int i = 1299; i >= 0; i -= 2)
        chosen.append(ids[i]);
    // Index 1299 is odd and so chosen, 1298 is even and so kept: two neighbours in storage, each
    // with a pin, of which just one may lose it.
    const QUuid pinnedChosen = ids[1299];
    const QUuid pinnedKept = ids[1298];
    const QUuid chosenEntry = pinDirectly(*store, pinnedChosen, at(3000));
    const QUuid keptEntry = pinDirectly(*store, pinnedKept, at(3000));
    QList<QUuid> list = chosen;
    // chosen[5] is ids[1289]. It now stands at positions 5 and 600, far enough apart that removing
    // duplicates within one chunk alone would not catch it.
    list.insert(600, chosen[5]);
    list.append({QUuid::createUuid(), tombstone});

    store->deleteItems(list, at(9000));

    // Goes through every item with its own log count at time 9000. The item named twice would show
    // 2 here if the second mention were logged again.
    for (int i = 0; i < ids.size(); ++i) {
        const bool isChosen = chosen.contains(ids[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(isLive(*store, ids[i]), !isChosen);
        EXPECT_EQ(
            count(*store,
                  QStringLiteral("SELECT COUNT(*) FROM change_log WHERE entity = 'item' AND op = 'delete' "
                                 "AND entityID = ? AND changedAt = ?"),
                  {ChangeLog::idText(ids[i]), at(9000)}),
            isChosen ? 1 : 0);
    }
    const qint64 kept = ids.size() - chosen.size();
    // One more than the 650 chosen, for the tombstone made at 950 during the setup. Neither its
    // second mention nor the unknown identifier adds a row.
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")), chosen.size() + 1);
    // Each of these short texts has one index row and one representation row while live, so both
    // tables must come down to the 650 kept items.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_fts")), kept);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), kept);
    // Deletion blanks the preview. A live item with an empty one would mean that the content was
    // cleared on a row that was not marked deleted.
    EXPECT_EQ(
        count(*store,
              QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE deletedAt IS NULL AND previewText = ''")),
        0);
    EXPECT_EQ(store->item(tombstone)->deletedAt, at(950));

    // The kept items still answer to their text, the chosen ones no more.
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("number 1298 zq"), {}, 10)).size(), 1);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("number 1299 zq"), {}, 10)).size(), 0);
    // The limit of 2000 lies above the 1,300 items, so it cannot cut the answer short and hide a
    // leftover.
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("zq"), {}, 2000)).size(), kept);

    EXPECT_EQ(
        scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard_entry WHERE id = ?"), {chosenEntry}),
        SqlValue(at(9000)));
    EXPECT_TRUE(
        scalar(*store, QStringLiteral("SELECT deletedAt FROM pinboard_entry WHERE id = ?"), {keptEntry})
            .isNull());
    EXPECT_EQ(changeRows(*store, QStringLiteral("pinboardEntry"), QStringLiteral("delete")), 1);
    // Counts the entry's rows whatever their operation, so the deletion's row is the only one it
    // has ever had.
    EXPECT_EQ(count(*store,
                    QStringLiteral(
                        "SELECT COUNT(*) FROM change_log WHERE entity = 'pinboardEntry' AND entityID = ?"),
                    {ChangeLog::idText(chosenEntry)}),
              1);
}

TEST(ClipStoreDeletionTest, PayloadFilesGoAfterTheirLastUserOnly)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // Plain ASCII, so 70,000 characters are 70,000 bytes in UTF-8, enough for the content to go to
    // a payload file instead of staying in the database.
    const QString big(70000, u'x');
    const QString bigDigest = digestOf(big.toUtf8());
    const QUuid first = insertText(store, big, at(100));
    // A second item holding the same payload file: the first no longer answers to that content.
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        // With its real hash in place the first item would be recognised when the same text comes
        // in again, and no second item would arise. The ASSERT_NE below guards this setup.
        db.execute(QStringLiteral("UPDATE clip_item SET contentHash = 'other' WHERE id = ?"), {first});
    });
    const QUuid other = insertText(store, big, at(300));
    ASSERT_NE(other, first);
    const QString path = *ClipStoreTesting::blobs(store).path(bigDigest);
    ASSERT_TRUE(QFileInfo::exists(path));

    // The blob row and the file go together or stay together. While the other item still refers to
    // the digest, removing either would leave that item without its content.
    store.deleteItems({first}, at(400));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM blob WHERE hash = ?"), {bigDigest}), 1);

    store.deleteItems({other}, at(500));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM blob WHERE hash = ?"), {bigDigest}), 0);
}

TEST(ClipStoreDeletionTest, AThumbnailStaysWhileALiveItemShowsIt)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const auto image =
        store.ingest(clip({{PasteboardTypes::png, imageBytes(40, 30, "PNG")}}, at(100)), false);
    ASSERT_TRUE(image);
    // Storing the image must have made a thumbnail; the test rests on this value being there.
    const QString thumbnail = *store.item(image->itemID())->thumbnailHash;
    const QUuid text = insertText(store, QStringLiteral("shows the same thumbnail"), at(200));
    // Points a text item at the image's thumbnail, so that two items share one file that neither
    // holds as its own content.
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET thumbnailHash = ? WHERE id = ?"), {thumbnail, text});
    });
    const QString path = *ClipStoreTesting::blobs(store).path(thumbnail);

    store.deleteItems({image->itemID()}, at(300));
    EXPECT_TRUE(QFileInfo::exists(path));
    store.deleteItems({text}, at(400));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The table must be empty altogether, so neither the thumbnail nor anything else recorded for
    // the image may linger after its last user.
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM blob")), 0);
}

TEST(ClipStoreDeletionTest, DeleteAllKeepsPinnedItemsUnlessAskedNotTo)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid pinned = insertText(*store, QStringLiteral("pinned"), at(100));
    const QUuid loose = insertText(*store, QStringLiteral("loose"), at(200));
    pinDirectly(*store, pinned, at(150));

    // The first argument says whether pinned items go as well. With false, an item with a live pin
    // is spared whatever its age: the pinned one here is the older of the two.
    store->deleteAll(false, at(300));
    EXPECT_TRUE(isLive(*store, pinned));
    EXPECT_FALSE(isLive(*store, loose));

    // Taking a pinned item must take its pin along, or a live entry would point at a tombstone.
    store->deleteAll(true, at(400));
    EXPECT_FALSE(isLive(*store, pinned));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry WHERE deletedAt IS NULL")),
              0);
}

// Each case gets a fresh store. An item goes when any one of the limits selects it, and pinned
// items are outside all of them.
TEST(ClipStoreDeletionTest, RetentionLimitsAgeCountAndSize)
{
    struct Case {
        const char* name;
        RetentionPeriod period;
        std::optional<qint64> maxItems;
        std::optional<qint64> maxBytes;
        QList<int> expectedGone; // indexes into the five items, oldest first
    };
    // Five unpinned items of 10, 20, 30, 40 and 50 bytes used at days 1..5 and one pinned item,
    // oldest of all; "now" is day 10.
    const QList<Case> cases = {
        {"week", RetentionPeriod::week, {}, {}, {0, 1}},
        {"forever, no limits", RetentionPeriod::forever_, {}, {}, {}},
        {"three items", RetentionPeriod::forever_, 3, {}, {0, 1}},
        {"zero items is no limit", RetentionPeriod::forever_, 0, {}, {}},
        {"negative items is no limit", RetentionPeriod::forever_, -5, {}, {}},
        {"100 bytes: newest 50+40 kept, 30 crosses", RetentionPeriod::forever_, {}, 100, {0, 1, 2}},
        {"90 bytes exactly kept", RetentionPeriod::forever_, {}, 90, {0, 1, 2}},
        {"zero bytes is no limit", RetentionPeriod::forever_, {}, 0, {}},
        {"limits overlap, counted once", RetentionPeriod::week, 4, 100, {0, 1, 2}},
    };
    const QDateTime now = at(10 * 86400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = ClipStore::inMemory(QStringLiteral("dev"));
        // Used at hour 1 of the first day, before any other item, so it would be the first to go
        // under every limit if its pin did not hold it.
        const QUuid pinned = insertText(*store, QStringLiteral("pinned item"), at(3600));
        pinDirectly(*store, pinned, at(3600));
        QList<QUuid> ids;
        for (int i = 0; i < 5; ++i)
            ids.append(insertText(*store, QString((i + 1) * 10, QChar(u'a' + i)), at((i + 1) * 86400)));
        // Day 3 is exactly at the week's cutoff: it stays.
        const qint64 answer = store->applyRetention(c.period, c.maxItems, c.maxBytes, now);
        // The answer is the number of items removed, not the sum over the limits. In the last case
        // age selects two, count one and size three, yet the answer is 3.
        EXPECT_EQ(answer, c.expectedGone.size());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(isLive(*store, ids[i]), !c.expectedGone.contains(i)) << "item " << i;
        EXPECT_TRUE(isLive(*store, pinned));
        EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")),
                  c.expectedGone.size());
    }
}

TEST(ClipStoreDeletionTest, RetentionOverManyChunksKeepsPinnedItemsAndCountsEachItemOnce)
{
    // 1,200 items used one a minute, every seventh pinned. The age limit takes the unpinned items
    // used before minute 700, the count limit all but the 300 most recently used unpinned ones: the
    // two overlap on most items.
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<QUuid> ids;
    for (int i = 0; i < 1200; ++i) {
        ids.append(insertText(*store, QStringLiteral("retained %1 zq").arg(i), at(60 * i)));
        if (i % 7 == 0)
            pinDirectly(*store, ids.last(), at(60 * i));
    }
    // One day after minute 700, so the period of a day puts the cutoff at that very minute; the
    // item used then is not too old.
    const QDateTime now = at(60 * 700 + 86400);
    QList<int> expectedGone;
    int unpinnedNewer = 0;
    // Works out the expected result on its own, newest first. unpinnedNewer holds how many
    // unpinned items are newer than i, so it is raised after the check: the 300 newest see 0 to
    // 299 and stay, the next sees 300 and goes. In numbers, 600 unpinned items are too old and 128
    // more are over the count, 728 in all.
    for (int i = 1199; i >= 0; --i) {
        if (i % 7 == 0)
            continue;
        if (i < 700 || unpinnedNewer >= 300)
            expectedGone.append(i);
        ++unpinnedNewer;
    }

    EXPECT_EQ(store->applyRetention(RetentionPeriod::day, 300, {}, now), expectedGone.size());

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(isLive(*store, ids[i]), !expectedGone.contains(i)) << "item " << i;
    // 1,200 less 728 leaves 472: the 300 newest unpinned items and the 172 pinned ones.
    const qint64 live = ids.size() - expectedGone.size();
    EXPECT_EQ(store->statistics().itemCount, live);
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("delete")), expectedGone.size());
    // Together with the row count above this shows that no item was logged twice. It leaves out
    // the entity on purpose: a logged pin deletion would raise it too.
    EXPECT_EQ(
        count(*store, QStringLiteral("SELECT COUNT(DISTINCT entityID) FROM change_log WHERE op = 'delete'")),
        expectedGone.size());
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_fts")), live);
    // The limit is above the 1,200 items, so the search counts everything live, pinned items
    // included.
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("zq"), {}, 2000)).size(), live);
    // The multiples of 7 from 0 to 1197 are 172 items, each with one pin.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry WHERE deletedAt IS NULL")),
              172);
}

TEST(ClipStoreDeletionTest, RetentionBreaksTiesInLastUseByIdentifier)
{
    // Ten items used at the same moment, two kept: every run keeps the two with the smallest
    // identifiers, whatever order the items were stored in.
    for (int run = 0; run < 3; ++run) {
        auto store = ClipStore::inMemory(QStringLiteral("dev"));
        QList<QUuid> ids;
        for (int i = 0; i < 10; ++i)
            ids.append(insertText(*store, QStringLiteral("tie %1").arg(i), at(100)));
        // Compares the 16 bytes of the identifiers from the first on, which is the order the tie
        // is broken in. After the sort, places 0 and 1 hold the two that must survive.
        std::sort(ids.begin(), ids.end(),
                  [](const QUuid& a, const QUuid& b) { return a.toRfc4122() < b.toRfc4122(); });
        EXPECT_EQ(store->applyRetention(RetentionPeriod::forever_, 2, {}, at(200)), 8);
        EXPECT_TRUE(isLive(*store, ids[0]));
        EXPECT_TRUE(isLive(*store, ids[1]));
        EXPECT_EQ(store->statistics().itemCount, 2);
    }
}

TEST(ClipStoreDeletionTest, RenameTrimsClearsAndIgnoresTombstones)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid id = insertText(*store, QStringLiteral("body"), at(100));
    store->rename(id, QStringLiteral("  Name \n"), at(200));
    EXPECT_EQ(store->item(id)->title, QStringLiteral("Name"));
    EXPECT_EQ(store->item(id)->modifiedAt, at(200));
    // The index's title column holds the title followed by two spaces, and just the two spaces
    // once the title is cleared, so the comparison has to include them.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT title FROM clip_fts")),
              SqlValue(QStringLiteral("Name  ")));

    // Searching for the lower-case word finds the title written with a capital, so the rename has
    // reached the index and case does not matter there.
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("name"), {}, 5)).size(), 1);
    // A title of nothing but white space is trimmed to nothing and stored as no title, not as an
    // empty string.
    store->rename(id, QStringLiteral(" \n\t "), at(300));
    EXPECT_EQ(store->item(id)->title, std::nullopt);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT title FROM clip_fts")), SqlValue(QStringLiteral("  ")));
    // Three changes so far: storing the item, naming it and clearing the name.
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("upsert")), 3);

    store->deleteItems({id}, at(400));
    store->rename(id, QStringLiteral("late"), at(500));
    store->rename(QUuid::createUuid(), QStringLiteral("nobody"), at(500));
    EXPECT_EQ(store->item(id)->title, std::nullopt);
    // Still three: a rename of a tombstone or of an unknown identifier is passed over silently and
    // must not put an upsert after the deletion in the log.
    EXPECT_EQ(changeRows(*store, QStringLiteral("item"), QStringLiteral("upsert")), 3);
}

TEST(ClipStoreDeletionTest, MarkUsedCountsAUseOfLiveItemsOnly)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid id = insertText(*store, QStringLiteral("body"), at(100));
    // Taken after the item is stored, so the later comparison sees only what markUsed adds.
    const qint64 logRows = count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log"));
    store->markUsed(id, at(200));
    EXPECT_EQ(store->item(id)->lastUsedAt, at(200));
    // Storing the item counted as its first use, so one more makes 2.
    EXPECT_EQ(store->item(id)->useCount, 2);
    // A use is not a change to the item: modifiedAt stays and nothing is logged, while lastUsedAt,
    // which retention goes by, moves on.
    EXPECT_EQ(store->item(id)->modifiedAt, at(100));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log")), logRows);

    store->deleteItems({id}, at(300));
    store->markUsed(id, at(400));
    // A tombstone keeps the use values it had when it was deleted.
    EXPECT_EQ(store->item(id)->lastUsedAt, at(200));
    EXPECT_EQ(store->item(id)->useCount, 2);
}

TEST(ClipStoreDeletionTest, PurgeRemovesOnlyWhatIsOlderThanTheTime)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid old = insertText(*store, QStringLiteral("old"), at(100));
    const QUuid recent = insertText(*store, QStringLiteral("recent"), at(100));
    const QUuid live = insertText(*store, QStringLiteral("live"), at(100));
    pinDirectly(*store, live, at(100));
    store->deleteItems({old}, at(200));
    store->deleteItems({recent}, at(400));

    store->purgeTombstones(at(300));
    // Here item() is asked directly: isLive would be false for both deleted items and could not
    // tell a purged row from a tombstone that is still kept.
    EXPECT_FALSE(store->item(old));
    EXPECT_TRUE(store->item(recent));
    EXPECT_TRUE(isLive(*store, live));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry WHERE deletedAt IS NULL")),
              1);
    // Log rows go by their own age, whatever became of the item. The live item's row from time 100
    // goes as well, though the item stays, and the deletion at 400 is the one row left.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log WHERE changedAt < ?"), {at(300)}),
              0);
    EXPECT_EQ(
        count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log WHERE changedAt >= ?"), {at(300)}), 1);
}

TEST(ClipStoreDeletionTest, ACopyMadeWhileALongPurgeRunsIsStoredBetweenTwoOfItsSteps)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // One row more than three full steps hold, so the purge needs at least four and there is a gap
    // between steps for the copy to use.
    const qint64 oldRows = 3 * ClipStoreTesting::purgeStepRows + 1;
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        // The recursive query counts i from 1 to oldRows inside SQLite and makes one log row for
        // each, all at time 100 and so older than the purge time.
        db.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO change_log (entity, entityID, op, changedAt) "
                           "SELECT 'item', i, 'upsert', ? FROM n"),
            {oldRows, at(100)});
    });
    const QString text = QStringLiteral("copied during the purge");

    // The copy is made inside the purge's first transaction and is waiting for the writer when that
    // transaction ends; each step notes whether the copy is stored by then.
    std::thread copier;
    std::atomic<bool> copierDone = false;
    QList<qint64> storedAtStep;
    ClipStoreTesting::onPurgeStep(store, [&](Connection& db) {
        // The thread becomes joinable once started, so this branch runs in the first step alone.
        if (!copier.joinable()) {
            copier = std::thread([&] {
                store.ingest(textClip(text, at(500)), false);
                copierDone = true;
            });
            // Holds the step's transaction open until the copy is really queued for the writer;
            // otherwise the copy might come too late and the result would depend on timing.
            // copierDone ends the wait should the copy get through without ever waiting, which
            // would else spin for ever.
            while (ClipStoreTesting::writer(store).waitingWriterCount() == 0 && !copierDone)
                std::this_thread::yield();
        }
        qint64 stored = 0;
        // Uses the step's own connection, so the count is what this very transaction sees.
        db.forEachRow(QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE previewText = ?"), {text},
                      [&](const Row& row) { stored = row.int64(0); });
        storedAtStep.append(stored);
    });
    store.purgeTombstones(at(300));
    // Comes before the assertions, because an ASSERT that left the test with the thread unjoined
    // would end the whole program.
    copier.join();

    ASSERT_GE(storedAtStep.size(), 4);
    // The first step sees nothing, as it still holds the writer while the copy waits. The second
    // must see 1, which shows the writer was handed over between the two.
    EXPECT_EQ(storedAtStep[0], 0);
    EXPECT_EQ(storedAtStep[1], 1);
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM change_log WHERE changedAt < ?"), {at(300)}),
              0);
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE previewText = ?"), {text}),
              1);
}

TEST(ClipStoreDeletionTest, OrphanSweepRemovesOnlyOldUnrecordedFiles)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString big(70000, u'y');
    insertText(store, big, at(100));
    const QString recordedPath = *ClipStoreTesting::blobs(store).path(digestOf(big.toUtf8()));
    const QString oldOrphan = digestOf("old orphan");
    const QString newOrphan = digestOf("new orphan");
    // Writes the files through the blob folder alone, with no row in the blob table, which is what
    // makes them orphans.
    ClipStoreTesting::blobs(store).write("old orphan", oldOrphan);
    ClipStoreTesting::blobs(store).write("new orphan", newOrphan);
    const QString hidden =
        QDir(ClipStoreTesting::blobs(store).directory).filePath(QStringLiteral(".partial"));
    {
        // The block closes the file before its time is set back. Bytes still buffered would
        // otherwise be written later and make the file look new again.
        QFile file(hidden);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Three files are made a minute older than the cutoff, the recorded one among them, so that
    // its record alone can save it. The new orphan keeps the present time, an hour past the
    // cutoff.
    setModified(*ClipStoreTesting::blobs(store).path(oldOrphan), cutoff.addSecs(-60));
    setModified(hidden, cutoff.addSecs(-60));
    setModified(recordedPath, cutoff.addSecs(-60));

    // The old orphan and the partial file: a hidden file in the folder is swept like any other.
    EXPECT_EQ(store.sweepOrphanFiles(cutoff), 2);
    EXPECT_FALSE(QFileInfo::exists(*ClipStoreTesting::blobs(store).path(oldOrphan)));
    EXPECT_FALSE(QFileInfo::exists(hidden));
    EXPECT_TRUE(QFileInfo::exists(*ClipStoreTesting::blobs(store).path(newOrphan)));
    EXPECT_TRUE(QFileInfo::exists(recordedPath));
    EXPECT_TRUE(QFileInfo(ClipStoreTesting::blobs(store).directory).isDir());
}

TEST(ClipStoreDeletionTest, OrphanSweepOfAMissingFolderAnswersZero)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // Nothing was ever stored here, so no payload has been written. The sweep must answer 0 and
    // not fail over a folder it cannot list.
    EXPECT_EQ(store->sweepOrphanFiles(QDateTime::currentDateTimeUtc()), 0);
}

TEST(ClipStoreDeletionTest, AFailedDeletionRollsBackAndKeepsTheFiles)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString big(70000, u'z');
    // Has to be stored before the trigger exists, as storing an item writes to the change log as
    // well.
    const QUuid id = insertText(store, big, at(100));
    const QString path = *ClipStoreTesting::blobs(store).path(digestOf(big.toUtf8()));
    // Every insert into the change log now aborts, so the deletion fails at logging and its whole
    // transaction must be undone.
    ClipStoreTesting::writer(store).write([](Connection& db) {
        db.execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON change_log BEGIN SELECT RAISE(ABORT, 'no'); END"));
    });
    EXPECT_ANY_THROW(store.deleteItems({id}, at(200)));
    EXPECT_TRUE(isLive(store, id));
    // A rollback brings rows back but not files. The payload may therefore be removed only once
    // the transaction has been committed, or the restored item would have lost its content.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), 1);
}

namespace {

// The files of the data folder, all of them, that hold the bytes.
QStringList filesHolding(const QString& folder, const QByteArray& bytes)
{
    QStringList found;
    // Hidden files are included and subfolders are entered, so the database's side files and the
    // payload folder are all searched.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Matches the bytes in one unbroken run, so look for something short, which is not split
        // within a file. The bare names returned make a failure readable.
        if (fileContent(path).contains(bytes))
            found.append(QFileInfo(path).fileName());
    }
    return found;
}

} // namespace

// Once Clear History or a retention run has returned, a removed text is in no file of the store: not in
// the database file, not in its write-ahead log, not in the full-text index, not in a payload file.
TEST(ClipStoreDeletionTest, RemovedTextsLeaveNoTraceInAnyFileOfTheStore)
{
    const QByteArray secret = "ocelot-quartz-7731-hunter";
    for (const bool byRetention : {false, true}) {
        SCOPED_TRACE(byRetention ? "retention" : "clear history");
        DiskStore disk;
        ClipStore& store = *disk.store;
        // Short ones inline in the database and the index, a long one in a payload file as well.
        for (int i = 0; i < 40; ++i)
            insertText(store, QStringLiteral("note %1 with %2 in it").arg(i).arg(QString::fromLatin1(secret)),
                       at(i));
        // Ten characters over the inline limit even without the secret, so this text must have a
        // payload file.
        insertText(store, QString::fromLatin1(secret) + QString(ClipStoreTesting::inlineLimit + 10, u'z'),
                   at(50));
        const QUuid kept = insertText(store, QStringLiteral("the shopping list"), at(100));
        // Shows that the search does find the text while it is stored. Without this, the empty
        // list expected later would prove nothing.
        ASSERT_FALSE(filesHolding(disk.dataPath(), secret).isEmpty());

        if (byRetention)
            EXPECT_EQ(store.applyRetention(RetentionPeriod::forever_, 1, std::nullopt, at(200)), 41);
        else
            store.deleteAll(true, at(200));
        EXPECT_EQ(filesHolding(disk.dataPath(), secret), QStringList());
        // Clearing with true takes every item, retention down to one keeps the newest, so this
        // item is live in the second run of the loop only.
        EXPECT_EQ(isLive(store, kept), byRetention);
        // The store goes on as before: search still finds what is live.
        const QUuid later = insertText(store, QStringLiteral("ocelot sightings"), at(300));
        // The removed notes began their secret with the same word, so an entry left behind in the
        // index could raise the answer above 1.
        EXPECT_EQ(store.items(ClipQuery(QStringLiteral("ocelot"), {}, 10)).size(), 1);
        EXPECT_TRUE(isLive(store, later));
    }
}

namespace {

// `count` text items "old item <n> zebra", last used long ago, stored as bursts are.
void fillWithOldItems(ClipStore& store, int count)
{
    // A higher n means a later last use, so the item numbered count - 1 is the newest and the last
    // to be reached when the oldest go first.
    QList<ClipStore::QueuedClip> clips;
    for (int n = 0; n < count; ++n)
        clips.append({textClip(QStringLiteral("old item %1 zebra").arg(n), at(1000 + n)), false});
    // mid() gives what is left when fewer than 500 remain, so the last burst may be shorter.
    for (qsizetype from = 0; from < clips.size(); from += 500)
        store.ingest(clips.mid(from, 500));
}

qint64 liveCount(ClipStore& store)
{
    // Counts pinned items too, but no tombstones.
    return store.statistics().itemCount;
}

// Takes the connection so that it can be asked from within a step, where it sees that step's
// transaction.
bool holdsText(Connection& db, const QString& text)
{
    return db
        .fetchValue(QStringLiteral("SELECT 1 FROM clip_item WHERE previewText = ? AND deletedAt IS NULL"),
                    {text})
        .has_value();
}

} // namespace

// A long retention pass goes in steps with the copies waiting let in between: a copy made during the first
// step is in before the second, and one that copies again an item the pass selected keeps it.
TEST(ClipStoreDeletionTest, RetentionGoesInStepsThatLetCopiesInAndSparesWhatIsCopiedAgain)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // Three full steps and 100 items over, which makes four steps.
    const int items = int(ClipStoreTesting::deletionStepItems) * 3 + 100;
    fillWithOldItems(store, items);
    const QString again = QStringLiteral("old item %1 zebra").arg(items - 1); // in the last step
    const QString made = QStringLiteral("made during the pass");
    int steps = 0;
    bool inAfterFirstStep = false;
    std::vector<std::thread> copies;
    // Called during each step while the pass still holds the writer, so whatever the first call
    // starts has to wait until that step ends.
    ClipStoreTesting::onDeletionStep(store, [&](Connection& db) {
        ++steps;
        if (steps == 1) {
            // Copies that queued up while the store was busy come as one burst from one thread, and the
            // store takes one burst at a time: a single writer waits, whatever the number of copies.
            copies.emplace_back([&] {
                store.ingest(QList<ClipStore::QueuedClip>{{textClip(made, at(9'000'000)), false},
                                                          {textClip(again, at(9'000'001)), false}});
            });
            // Returning only once the burst is queued makes the order certain: it is waiting
            // before the first step lets go of the writer. An ASSERT that fails here leaves the
            // callback, not the test.
            ASSERT_TRUE(PellorinTest::waitUntil(
                [&] { return ClipStoreTesting::writer(store).waitingWriterCount() == 1; }));
        } else if (steps == 2) {
            inAfterFirstStep = holdsText(db, made) && holdsText(db, again);
        }
    });
    const qint64 removed =
        store.applyRetention(RetentionPeriod::month, std::nullopt, std::nullopt, at(5'000'000));
    for (std::thread& copy : copies)
        copy.join();
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(inAfterFirstStep) << "the copies waited for the whole pass";
    // One fewer than were selected. The item copied again was old when the pass began but no
    // longer when its step came, so each step must look at the last use afresh.
    EXPECT_EQ(removed, items - 1);
    const QList<ClipItem> live = store.items(ClipQuery(QString(), {}, 10));
    QStringList texts;
    for (const ClipItem& item : live)
        texts << item.previewText;
    // The list runs from the latest use: the item copied again at 9,000,001 comes before the new
    // one at 9,000,000.
    EXPECT_EQ(texts, (QStringList{again, made}));
}

// A quit during a clearing of the history stops it after a step; the next opening's maintenance finishes
// it: everything it was to remove goes, but not the pinned items, nor what was copied since (new, or
// copied again).
TEST(ClipStoreDeletionTest, AClearingCutShortByTheQuitIsFinishedAtTheNextStart)
{
    DiskStore disk;
    // Two full steps and 10 items, so a stop in the first leaves work over for the next opening.
    const int items = int(ClipStoreTesting::deletionStepItems) * 2 + 10;
    fillWithOldItems(*disk.store, items);
    const QUuid pinned = insertText(*disk.store, QStringLiteral("pinned one"), at(500));
    pinDirectly(*disk.store, pinned, at(501));
    // Asks for the stop from inside the first step. That step is still completed; the request
    // takes effect before the next one.
    ClipStoreTesting::onDeletionStep(*disk.store, [&](Connection&) { disk.store->stopLongWork(); });
    EXPECT_THROW(disk.store->deleteAll(false, at(6'000'000)), Velmor::CancellationError);
    // The old items and the pinned one, less one full step: what the finished step removed stays
    // removed although the call threw.
    EXPECT_EQ(liveCount(*disk.store), items + 1 - ClipStoreTesting::deletionStepItems);
    // Copies are still taken after the stop.
    const QString again = QStringLiteral("old item %1 zebra").arg(items - 1);
    // Both copies are later than the clearing's time of 6,000,000, and that is how the resumed
    // clearing can tell them from what it has to remove.
    ASSERT_TRUE(disk.store->ingest(textClip(QStringLiteral("copied after the quit"), at(7'000'000)), false));
    ASSERT_TRUE(disk.store->ingest(textClip(again, at(7'000'001)), false));
    // The store is closed and its background work waited for before the same folder is opened
    // again, so that nothing of the first store still touches the files.
    disk.store.reset();
    Database::backgroundPool().waitForDone();

    // Has to be in place before the reopening to catch the lines logged from then on.
    CapturedLog log;
    disk.store = ClipStore::open(disk.dataPath(), QStringLiteral("dev"));
    disk.store->finishClearingHistory();
    QStringList texts;
    for (const ClipItem& item : disk.store->items(ClipQuery(QString(), {}, 10)))
        texts << item.previewText;
    // Ordered by last use, latest first: 7,000,001, 7,000,000 and 500. The pinned item is older
    // than the clearing and is there only because of its pin.
    EXPECT_EQ(texts,
              (QStringList{again, QStringLiteral("copied after the quit"), QStringLiteral("pinned one")}));
    // The note that a clearing was under way is removed once it is finished; left in place, it
    // would start the clearing again at each opening.
    EXPECT_EQ(count(*disk.store, QStringLiteral("SELECT COUNT(*) FROM sync_state")), 0);
    EXPECT_EQ(log.messages().filter(QStringLiteral("Finishing the clearing of the history")).size(), 1);
    // Only the copy made again may still be found; the other old items must have left the index as
    // well.
    EXPECT_EQ(disk.store->items(ClipQuery(QStringLiteral("zebra"), {}, 100)).size(), 1);

    // A note that cannot be read removes nothing and is dropped, with a line.
    ClipStoreTesting::writer(*disk.store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('clearingHistory', X'0102')"));
    });
    disk.store->finishClearingHistory();
    // The three live items are untouched: without a readable note there is no telling what was to
    // go, so nothing does.
    EXPECT_EQ(liveCount(*disk.store), 3);
    EXPECT_EQ(count(*disk.store, QStringLiteral("SELECT COUNT(*) FROM sync_state")), 0);
    EXPECT_EQ(log.messages().filter(QStringLiteral("cannot be read; it is dropped")).size(), 1);
}
