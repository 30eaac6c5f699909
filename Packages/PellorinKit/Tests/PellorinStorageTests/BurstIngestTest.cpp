#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using Result = ClipStore::IngestResult;

namespace {

// What a user sees of the history: each item's text, uses, last use and source, in history order.
struct Seen {
    QString preview;
    qint64 useCount;
    QDateTime lastUsedAt;
    std::optional<QString> app;
    bool operator==(const Seen&) const = default;
};

QList<Seen> history(ClipStore& store)
{
    QList<Seen> seen;
    for (const ClipItem& item : store.items(ClipQuery(QString(), {}, 1000)))
        seen.append({item.previewText, item.useCount, item.lastUsedAt, item.sourceAppBundleID});
    return seen;
}

QStringList payloadFiles(const ClipStore& store)
{
    QStringList names;
    QDirIterator it(ClipStoreTesting::blobs(store).directory, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    names.sort();
    return names;
}

} // namespace

// A burst gives every clip the result it would have had alone, and leaves the history exactly as
// one-by-one ingest leaves it: duplicates within the burst and with earlier items, use counts, order,
// the source application of the last copy.
TEST(BurstIngestTest, AQueuedBurstEndsExactlyAsOneByOneIngest)
{
    const QString large(ClipStoreTesting::inlineLimit + 10, u'L');
    const QList<ClipStore::QueuedClip> burst{
        {textClip(QStringLiteral("alpha"), at(10), QStringLiteral("org.a")), false},
        {textClip(QStringLiteral("beta"), at(11)), false},
        {textClip(QStringLiteral("alpha"), at(12), QStringLiteral("org.b")), false},
        {textClip(QStringLiteral("known before"), at(13)), false},
        {textClip(QString(), at(14)), false},
        {clip({{PasteboardTypes::png, imageBytes(40, 30, "PNG")}}, at(15)), false},
        {clip({{PasteboardTypes::html, "<b>rich</b>"}, {PasteboardTypes::plainText, "rich"}}, at(16)), true},
        {textClip(large, at(17)), false},
        {textClip(large, at(18)), false},
        {textClip(QStringLiteral("beta"), at(19), QStringLiteral("org.c")), false},
    };

    auto single = ClipStore::inMemory(QStringLiteral("dev"));
    auto together = ClipStore::inMemory(QStringLiteral("dev"));
    for (ClipStore* store : {single.get(), together.get()})
        insertText(*store, QStringLiteral("known before"), at(1));

    QList<std::optional<Result::Kind>> expected;
    for (const auto& queued : burst) {
        const auto result = single->ingest(queued.clip, queued.plainTextOnly);
        expected.append(result ? std::optional(result->kind) : std::nullopt);
    }
    const auto results = together->ingest(burst);
    ASSERT_EQ(results.size(), burst.size());
    QList<std::optional<Result::Kind>> kinds;
    for (const auto& result : results) {
        EXPECT_FALSE(result.error);
        kinds.append(result.result ? std::optional(result.result->kind) : std::nullopt);
    }
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(results[2].result, Result::updated(results[0].result->itemID()));
    EXPECT_EQ(results[9].result, Result::updated(results[1].result->itemID()));
    EXPECT_EQ(history(*together), history(*single));
    EXPECT_EQ(payloadFiles(*together), payloadFiles(*single));
    EXPECT_EQ(together->ingest(QList<ClipStore::QueuedClip>{}).size(), 0);
}

// A burst is one transaction, and the full-text index writes its new rows out as one segment at its end
// rather than one per clip, each to be merged; every clip is found all the same.
TEST(BurstIngestTest, ABurstAddsOneSegmentToTheSearchIndex)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const auto segments = [&] {
        return count(*store, QStringLiteral("SELECT COUNT(DISTINCT segid) FROM clip_fts_idx"));
    };
    // Texts and colors alternate: a color's item is written again for the index of its kind.
    QList<ClipStore::QueuedClip> burst;
    for (int i = 0; i < 40; ++i) {
        burst.append({textClip(i % 2 ? QStringLiteral("#%1a0b0").arg(i, 2, 10, QChar(u'0'))
                                     : QStringLiteral("burst clip number %1 zq").arg(i),
                               at(i)),
                      false});
    }
    const auto results = store->ingest(burst);
    ASSERT_EQ(results.size(), burst.size());
    EXPECT_EQ(segments(), 1);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("number"), {}, 100)).size(), 20);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("number 18 zq"), {}, 100)).size(), 1);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("a0"), {ClipKind::color}, 100)).size(), 20);
}

// Every item and representation the store makes, by a burst, a single copy, a typed text or its edit,
// gets an identifier that sorts after those made before it, so the indexes on them grow at their end
// however long the history is.
TEST(BurstIngestTest, NewRowsGetIdentifiersInTheOrderTheyAreMade)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const auto nextMillisecond = [] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == now) {
        }
    };
    insertText(*store, QStringLiteral("one copy"), at(1));
    nextMillisecond();
    QList<ClipStore::QueuedClip> burst;
    for (int i = 0; i < 20; ++i)
        burst.append({clip({{PasteboardTypes::html, "<i>rich</i>"},
                            {PasteboardTypes::plainText, QByteArray("burst ") + QByteArray::number(i)}},
                           at(2 + i)),
                      false});
    ASSERT_EQ(store->ingest(burst).size(), burst.size());
    nextMillisecond();
    const auto typed = store->addText(QStringLiteral("typed"), std::nullopt, std::nullopt, at(30));
    ASSERT_TRUE(typed);
    nextMillisecond();
    store->updateText(*typed, QStringLiteral("typed and edited"), at(31));

    for (const char* table : {"clip_item", "clip_representation"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(*store, QStringLiteral("SELECT count(*) FROM %1 WHERE substr(hex(id), 13, 1) != '7'")
                                    .arg(QLatin1StringView(table))),
                  0);
        // The millisecond in front never goes back from one row to the next.
        EXPECT_EQ(count(*store, QStringLiteral("SELECT count(*) FROM %1 a JOIN %1 b ON b.rowid > a.rowid "
                                               "WHERE substr(b.id, 1, 6) < substr(a.id, 1, 6)")
                                    .arg(QLatin1StringView(table))),
                  0);
    }
    EXPECT_EQ(count(*store, QStringLiteral("SELECT count(*) FROM clip_representation")), 2 + 2 * 20);
}

// One clip the database refuses is left out with its own error (and its files); the others are stored.
TEST(BurstIngestTest, AClipThatFailsIsLeftOutAloneAndLeavesNoFiles)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString poison = QString(ClipStoreTesting::inlineLimit + 5, u'p');
    ClipStoreTesting::writer(store).write([](Connection& db) {
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON clip_representation "
                                  "WHEN NEW.blobHash IS NOT NULL "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    const auto results = store.ingest(QList<ClipStore::QueuedClip>{
        {textClip(QStringLiteral("first"), at(1)), false},
        {textClip(poison, at(2)), false},
        {textClip(QStringLiteral("third"), at(3)), false},
    });
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].result && !results[0].error);
    EXPECT_TRUE(results[1].error && !results[1].result);
    EXPECT_TRUE(results[2].result && !results[2].error);
    try {
        std::rethrow_exception(results[1].error);
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.logDescription().contains(QStringLiteral("refused")));
    }
    EXPECT_EQ(store.statistics().itemCount, 2);
    EXPECT_EQ(store.plainText(results[2].result->itemID()), QStringLiteral("third"));
    EXPECT_EQ(payloadFiles(store), QStringList());
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM change_log")), 2);
}

// Clips that fail among duplicates: what each failure takes back is stored again exactly once, so
// use counts, order, the change log and each clip's result match one-by-one ingest with the same
// failures.
TEST(BurstIngestTest, FailuresAmongDuplicatesLeaveTheHistoryOfOneByOneIngest)
{
    const QString poison = QString(ClipStoreTesting::inlineLimit + 5, u'p');
    const QList<ClipStore::QueuedClip> burst{
        {textClip(QStringLiteral("alpha"), at(1), QStringLiteral("org.a")), false},
        {textClip(QStringLiteral("beta"), at(2)), false},
        {textClip(poison + u'1', at(3)), false},
        {textClip(QStringLiteral("alpha"), at(4), QStringLiteral("org.b")), false},
        {textClip(poison + u'2', at(5)), false},
        {textClip(poison + u'3', at(6)), false},
        {textClip(QStringLiteral("gamma"), at(7)), false},
        {textClip(QStringLiteral("beta"), at(8)), false},
        {textClip(QStringLiteral("alpha"), at(9)), false},
        {textClip(poison + u'4', at(10)), false},
    };
    const auto refusingPayloads = [](ClipStore& store) {
        ClipStoreTesting::writer(store).write([](Connection& db) {
            db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON clip_representation "
                                      "WHEN NEW.blobHash IS NOT NULL "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        });
    };
    DiskStore single, together;
    refusingPayloads(*single.store);
    refusingPayloads(*together.store);

    QList<std::optional<Result>> expected;
    for (const auto& queued : burst) {
        try {
            expected.append(single.store->ingest(queued.clip, queued.plainTextOnly));
        } catch (const DatabaseError&) {
            expected.append(std::nullopt);
        }
    }
    const auto results = together.store->ingest(burst);
    ASSERT_EQ(results.size(), burst.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bool(results[i].error), !expected[i].has_value());
        EXPECT_EQ(results[i].result.has_value(), expected[i].has_value());
        if (results[i].result && expected[i]) {
            EXPECT_EQ(results[i].result->kind, expected[i]->kind);
        }
    }
    EXPECT_EQ(results[3].result, Result::updated(results[0].result->itemID()));
    EXPECT_EQ(results[8].result, Result::updated(results[0].result->itemID()));
    EXPECT_EQ(results[7].result, Result::updated(results[1].result->itemID()));
    EXPECT_EQ(history(*together.store), history(*single.store));
    EXPECT_EQ(history(*together.store).first(),
              (Seen{QStringLiteral("alpha"), 3, at(9), QStringLiteral("org.b")}));
    EXPECT_EQ(count(*together.store, QStringLiteral("SELECT COUNT(*) FROM change_log")), 3);
    EXPECT_EQ(count(*together.store, QStringLiteral("SELECT COUNT(*) FROM clip_fts")), 3);
    EXPECT_EQ(payloadFiles(*together.store), QStringList());
}

// A burst that fills the writer's cache, so that pages go to the log before it commits, with clips in it
// that fail: the files as a crash right after it would leave them still hold every clip the burst
// acknowledged, and so do the copies stored after it. (SQLite 3.40 can end a log's recovery early after
// a transaction went back to a savepoint set behind spilled pages; the burst no longer goes back to one.)
TEST(BurstIngestTest, AFailureAfterTheCacheSpilledLosesNoAcknowledgedClipAtACrash)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    ClipStoreTesting::writer(store).write([](Connection& db) {
        db.executeScript(QStringLiteral("PRAGMA cache_size = 20; PRAGMA cache_spill = 20"));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON clip_representation "
                                  "WHEN NEW.blobHash IS NOT NULL "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    // Two clips that fail, each after more than the cache holds.
    QList<ClipStore::QueuedClip> burst;
    for (int i = 0; i < 130; ++i) {
        if (i == 60 || i == 125)
            burst.append(
                {textClip(QString(ClipStoreTesting::inlineLimit + 5, u'p') + QString::number(i), at(i)),
                 false});
        burst.append(
            {textClip(QStringLiteral("clip %1 ").arg(i) + QString(1500, QChar(u'a' + i % 26)), at(1000 + i)),
             false});
    }
    const auto results = store.ingest(burst);
    qsizetype acknowledged = 0;
    for (const auto& result : results)
        acknowledged += result.result ? 1 : 0;
    ASSERT_EQ(acknowledged, 130);
    ASSERT_TRUE(results[60].error && results[126].error);
    // The copies that come after it.
    for (int i = 0; i < 20; ++i)
        insertText(store, QStringLiteral("later %1 ").arg(i) + QString(3000, QChar(u'a' + i)), at(5000 + i));

    const QString path = disk.dataPath() + QStringLiteral("/Pellorin.sqlite");
    const QString copy = disk.dir.filePath(QStringLiteral("crashed.sqlite"));
    ASSERT_TRUE(QFile::copy(path, copy));
    if (QFile::exists(path + QStringLiteral("-wal"))) {
        ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    }
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT count(*) FROM clip_item", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 150);
    sqlite3_finalize(statement);
    sqlite3_close(plain);
}
