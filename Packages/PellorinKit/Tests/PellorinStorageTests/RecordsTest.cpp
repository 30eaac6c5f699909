/*
 * Checks how record structs travel between memory and table rows: items, representations, blobs
 * and app rules are built here, written through a connection, read back by column name and
 * compared. The stores live in memory, and the tests reach their connection through
 * ClipStoreTesting::writer, changing rows inside write and looking at them inside read. The other
 * half covers what has to be refused: unknown words for kinds and actions, required columns that
 * are null or absent, and dates in a form the decoder does not take.
 */
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Records.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

// The four dates differ in second and millisecond, and the two hashes differ too, so columns
// swapped between insert and read make the comparison fail. textLength fits the preview: 7 + 1 + 4
// = 12 characters. The deletion date makes this a tombstone; a test that needs a live item has to
// reset it.
ClipItem fullItem()
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipKind::richText;
    item.title = QStringLiteral("Title");
    item.previewText = QStringLiteral("preview\nline");
    item.textLength = 12;
    item.contentHash = QString(64, u'a');
    item.byteSize = 1234;
    item.sourceAppBundleID = QStringLiteral("org.example.app");
    item.sourceAppName = QStringLiteral("Example");
    item.thumbnailHash = QString(64, u'b');
    item.imageWidth = 640;
    item.imageHeight = 480;
    item.createdAt = at(1700000000, 123);
    item.modifiedAt = at(1700000001, 456);
    item.lastUsedAt = at(1700000002, 789);
    item.useCount = 3;
    item.deviceID = QStringLiteral("dev");
    item.deletedAt = at(1700000003, 1);
    return item;
}

} // namespace

TEST(RecordsTest, ItemsSurviveTheTripThroughTheTable)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // The fields left alone here keep their defaults, so the same trip is made with the optional
    // columns empty.
    ClipItem sparse;
    sparse.id = QUuid::createUuid();
    sparse.previewText = QStringLiteral("x");
    sparse.contentHash = QStringLiteral("h");
    sparse.createdAt = sparse.modifiedAt = sparse.lastUsedAt = at(5);
    sparse.deviceID = QStringLiteral("dev");
    for (const ClipItem& item : {fullItem(), sparse}) {
        // The search row number belongs to the record and not to the item, so item() has to give
        // back an equal item with and without one.
        for (const std::optional<qint64> rowid : {std::optional<qint64>(), std::optional<qint64>(42)}) {
            const ItemRecord record(item, rowid);
            EXPECT_EQ(record.item(), item);
            ClipStoreTesting::writer(*store).write([&](Connection& db) {
                // The same id comes round twice, once for each row number, and the query after the
                // loops counts on finding just the row of the last round.
                db.execute(QStringLiteral("DELETE FROM clip_item"));
                record.insert(db);
            });
            const auto read = ClipStoreTesting::writer(*store).read(
                [&](Connection& db) { return ItemRecord::fetch(db, item.id); });
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, record);
            EXPECT_EQ(read->item(), item);
        }
    }
    // The row left is the sparse item, whose at(5) is five seconds past the epoch. Milliseconds
    // are written even when they are zero, which keeps the texts equally long and lets SQL order
    // dates as strings.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT createdAt FROM clip_item")),
              SqlValue(QStringLiteral("1970-01-01 00:00:05.000")));
}

// Records are inserted on every copy: each table's insert is prepared once and then reused.
TEST(RecordsTest, InsertingRecordsReusesOnePreparedStatementPerTable)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        const auto insertBoth = [&] {
            ClipItem item = fullItem();
            item.deletedAt.reset();
            ItemRecord(item, std::nullopt).insert(db);
            RepresentationRecord representation;
            representation.id = QUuid::createUuid();
            representation.itemID = item.id;
            representation.type = QStringLiteral("public.utf8-plain-text");
            representation.inlineData = QByteArray("text");
            representation.byteSize = 4;
            representation.insert(db);
            // The hash is the same in both rounds, so the second insert meets a row that is there
            // already and has to pass over it.
            BlobRecord{QString(64, u'c'), 70000, at(5)}.insertIgnoringExisting(db);
        };
        // Taken as a starting point because the connection may hold statements from opening the
        // store.
        const std::size_t before = db.cachedStatementCount();
        insertBoth();
        const std::size_t afterFirst = db.cachedStatementCount();
        insertBoth();
        // One statement for each of the three inserts: 5 before would give 8 after the first
        // round, and still 8 after the second.
        EXPECT_EQ(afterFirst, before + 3);
        EXPECT_EQ(db.cachedStatementCount(), afterFirst);
    });
}

TEST(RecordsTest, UnknownKindsAndActionsAreSkippedWithOneLogLineEach)
{
    // Has to exist before the first conversion, since the list at the end is compared whole and in
    // order.
    CapturedLog log;
    ItemRecord record(fullItem(), std::nullopt);
    // The words are matched with their case: Text and RICHTEXT are refused just like snippet.
    for (const QString& kind :
         {QStringLiteral("snippet"), QStringLiteral("Text"), QStringLiteral("RICHTEXT")}) {
        record.kind = kind;
        EXPECT_FALSE(record.item());
    }
    record.kind = QStringLiteral("image");
    EXPECT_EQ(record.item()->kind, ClipKind::image);

    AppRuleRecord rule;
    rule.bundleID = QStringLiteral("org.a");
    rule.appName = QStringLiteral("A");
    rule.action = QStringLiteral("Ignore");
    EXPECT_FALSE(rule.rule());
    rule.action = QStringLiteral("ignore");
    EXPECT_EQ(rule.rule(), (AppRule{QStringLiteral("org.a"), QStringLiteral("A"), AppRuleAction::ignore}));
    // The other direction: a record built from a rule spells the enum case as the word kept in the
    // table.
    EXPECT_EQ(
        AppRuleRecord(AppRule{QStringLiteral("b"), QStringLiteral("B"), AppRuleAction::plainTextOnly}, at(1))
            .action,
        QStringLiteral("plainTextOnly"));
    // Four refusals give four lines in the order of the calls; the accepted image and ignore add
    // none.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("Skipping item of unknown kind snippet"),
                                           QStringLiteral("Skipping item of unknown kind Text"),
                                           QStringLiteral("Skipping item of unknown kind RICHTEXT"),
                                           QStringLiteral("Skipping app rule with unknown action Ignore")}));
}

TEST(RecordsTest, OptionalColumnsMayBeNullButRequiredOnesAreDecodingErrors)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid id = QUuid::createUuid();
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        // Leaves out title, textLength and searchRowID, which become null, and useCount, which the
        // table's default fills.
        db.execute(
            QStringLiteral(
                "INSERT INTO clip_item (id, kind, previewText, contentHash, byteSize, createdAt, modifiedAt, "
                "lastUsedAt, deviceID) VALUES (?, 'text', 'p', 'h', 1, ?, ?, ?, 'd')"),
            {id, at(1), at(1), at(1)});
    });
    // Decoding happens inside the row callback, so an error thrown by fromRow passes through
    // forEachRow and both layers of read before a test sees it.
    const auto read = [&](const QString& sql) {
        return ClipStoreTesting::writer(*store).read([&](Connection& db) {
            std::optional<ItemRecord> record;
            db.forEachRow(sql, {}, [&](const Row& row) { record = ItemRecord::fromRow(row); });
            return record;
        });
    };
    const auto record = read(QStringLiteral("SELECT * FROM clip_item"));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->title);
    EXPECT_FALSE(record->textLength);
    EXPECT_FALSE(record->searchRowID);
    // A column the query did not select reads as absent where the field allows it.
    EXPECT_NO_THROW(
        read(QStringLiteral("SELECT id, kind, previewText, contentHash, byteSize, createdAt, modifiedAt, "
                            "lastUsedAt, useCount, deviceID FROM clip_item")));

    // Each query spoils one required column: previewText is null, the id is a blob of two bytes
    // instead of sixteen, createdAt is no date, and useCount is not selected.
    const QStringList broken{
        QStringLiteral("SELECT id, kind, NULL AS previewText, contentHash, byteSize, createdAt, modifiedAt, "
                       "lastUsedAt, useCount, deviceID FROM clip_item"),
        QStringLiteral("SELECT x'0102' AS id, kind, previewText, contentHash, byteSize, createdAt, "
                       "modifiedAt, lastUsedAt, useCount, deviceID FROM clip_item"),
        QStringLiteral("SELECT id, kind, previewText, contentHash, byteSize, 'yesterday' AS createdAt, "
                       "modifiedAt, lastUsedAt, useCount, deviceID FROM clip_item"),
        QStringLiteral("SELECT id, kind, previewText, contentHash, byteSize, createdAt, modifiedAt, "
                       "lastUsedAt, deviceID FROM clip_item"),
    };
    for (const QString& sql : broken)
        EXPECT_THROW(read(sql), RowDecodingError) << sql.toStdString();

    // Identifiers stored as hyphenated text are read as well.
    const auto textID = read(
        QStringLiteral("SELECT '%1' AS id, kind, previewText, contentHash, byteSize, createdAt, modifiedAt, "
                       "lastUsedAt, useCount, deviceID FROM clip_item")
            .arg(id.toString(QUuid::WithoutBraces).toUpper()));
    // The text was upper-cased as well, so neither hyphens nor the case of the digits may matter.
    EXPECT_EQ(textID->id, id);
}

// A statement finds each record type's columns once, for all its rows, and finds them again for another
// type read from the same rows.
TEST(RecordsTest, RecordsOfTwoTablesReadFromTheSameRowsEachFindTheirOwnColumns)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<ClipItem> items;
    // The size drives the other values: 22 gives createdAt 1700000022 and, through the query
    // below, the hash x22.
    for (const qint64 size : {11, 22}) {
        ClipItem item = fullItem();
        item.byteSize = size;
        item.createdAt = at(1700000000 + size);
        items.append(item);
    }
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        for (const ClipItem& item : items)
            ItemRecord(item, std::nullopt).insert(db);
    });
    const auto [itemsRead, blobsRead] = ClipStoreTesting::writer(*store).read([&](Connection& db) {
        QList<ClipItem> readItems;
        QList<BlobRecord> readBlobs;
        // The added hash column moves the item's columns one place along, so reading by position
        // would fail. BlobRecord takes its size and date from the item's columns of the same
        // names.
        db.forEachRow(QStringLiteral("SELECT 'x' || byteSize AS hash, * FROM clip_item ORDER BY byteSize"),
                      {}, [&](const Row& row) {
                          // The blob is read first, so the item's lookup follows that of another
                          // type on the same statement.
                          readBlobs.append(BlobRecord::fromRow(row));
                          readItems.append(*ItemRecord::fromRow(row).item());
                      });
        return std::pair{readItems, readBlobs};
    });
    EXPECT_EQ(itemsRead, items);
    EXPECT_EQ(blobsRead, (QList<BlobRecord>{{QStringLiteral("x11"), 11, at(1700000011)},
                                            {QStringLiteral("x22"), 22, at(1700000022)}}));
}

TEST(RecordsTest, DatesAreUtcTextInTimeOrder)
{
    // 02:08:45.123 at 3600 seconds ahead of UTC is 01:08:45.123 in UTC.
    const QDateTime local = QDateTime(QDate(2026, 12, 10), QTime(2, 8, 45, 123), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(SqlValue::encodeDate(local), QStringLiteral("2026-12-10 01:08:45.123"));
    // QDateTime compares moments, so the decoded UTC value equals the local one.
    EXPECT_EQ(SqlValue::decodeDate(QStringLiteral("2026-12-10 01:08:45.123")), local);
    EXPECT_EQ(SqlValue::decodeDate(QStringLiteral("2026-12-10 01:08")),
              QDateTime(QDate(2026, 12, 10), QTime(1, 8), Qt::UTC));
    // A T may stand for the space, and a lone fraction digit counts tenths: .5 is 500
    // milliseconds.
    EXPECT_EQ(SqlValue::decodeDate(QStringLiteral("2026-12-10T01:08:45.5")),
              QDateTime(QDate(2026, 12, 10), QTime(1, 8, 45, 500), Qt::UTC));
    // In turn: empty text, a thirteenth month, a date without a time, a point without digits, and
    // a letter after the seconds.
    for (const char* bad :
         {"", "2026-13-01 00:00", "2026-12-10", "2026-12-10 01:08:45.", "2026-12-10 01:08:45x"})
        EXPECT_FALSE(SqlValue::decodeDate(QString::fromLatin1(bad))) << bad;
}
