#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/Database/DatabaseError.h"

#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

qint64 intValue(Connection& db, const QString& sql)
{
    return std::get<qint64>(db.fetchValue(sql)->storage());
}

std::shared_ptr<Database> openTestPool(const QString& path)
{
    auto db = Database::openPool(path, ClipStoreTesting::configuration());
    db->write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
        c.execute(QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parentID INTEGER NOT NULL "
                                 "REFERENCES parent(id) ON DELETE CASCADE)"));
    });
    return db;
}

} // namespace

// Foreign keys are off by default in SQLite; the schema's cascades depend on them on every connection.
TEST(DatabaseTest, EveryConnectionHasForeignKeysSecureDeleteAndTheLowerFunction)
{
    QTemporaryDir dir;
    auto db = openTestPool(dir.filePath(QStringLiteral("t.sqlite")));
    auto check = [](Connection& c) {
        EXPECT_EQ(intValue(c, QStringLiteral("PRAGMA foreign_keys")), 1);
        EXPECT_EQ(intValue(c, QStringLiteral("PRAGMA secure_delete")), 1);
        EXPECT_EQ(std::get<QString>(c.fetchValue(QStringLiteral("SELECT pellorin_lower('ÄБC')"))->storage()),
                  QStringLiteral("äбc"));
    };
    db->write(check);
    // Several readers at once, so the pool opens more than one connection.
    std::atomic<int> inside = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            db->read([&](Connection& c) {
                ++inside;
                while (inside < 3)
                    std::this_thread::yield();
                check(c);
                EXPECT_EQ(std::get<QString>(c.fetchValue(QStringLiteral("PRAGMA journal_mode"))->storage()),
                          QStringLiteral("wal"));
            });
        });
    }
    for (auto& t : threads)
        t.join();

    auto memory = Database::openInMemory(ClipStoreTesting::configuration());
    memory->read(check);
}

// The writer holds a transaction's changed pages up to a bound and writes the rest into the log early: a
// transaction that changes most of a big history must not hold all of it in memory. SQLite answers 0
// where spilling is off.
TEST(DatabaseTest, TheWriterSpillsChangedPagesPastItsBound)
{
    QTemporaryDir dir;
    auto db = openTestPool(dir.filePath(QStringLiteral("t.sqlite")));
    db->write([](Connection& c) { EXPECT_EQ(intValue(c, QStringLiteral("PRAGMA cache_spill")), 8192); });
}

TEST(DatabaseTest, CascadesWorkAndWriteRollsBackWhenTheWorkThrows)
{
    QTemporaryDir dir;
    auto db = openTestPool(dir.filePath(QStringLiteral("t.sqlite")));
    db->write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO parent (id) VALUES (1)"));
        c.execute(QStringLiteral("INSERT INTO child (id, parentID) VALUES (10, 1)"));
    });
    EXPECT_THROW(db->write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO child (id, parentID) VALUES (11, 99)"));
    }),
                 DatabaseError);
    EXPECT_THROW(db->write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO parent (id) VALUES (2)"));
        throw std::runtime_error("work failed");
    }),
                 std::runtime_error);
    db->write([](Connection& c) { c.execute(QStringLiteral("DELETE FROM parent WHERE id = 1")); });
    db->read([](Connection& c) {
        EXPECT_EQ(intValue(c, QStringLiteral("SELECT COUNT(*) FROM child")), 0);
        EXPECT_EQ(intValue(c, QStringLiteral("SELECT COUNT(*) FROM parent")), 0);
    });
}

TEST(DatabaseTest, ReadersSeeTheLastCommitWhileAWriteIsInProgress)
{
    QTemporaryDir dir;
    auto db = openTestPool(dir.filePath(QStringLiteral("t.sqlite")));
    db->write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO parent (id) VALUES (1)")); });
    db->write([&](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO parent (id) VALUES (2)"));
        // Another thread reads while this transaction is open: it neither blocks nor sees row 2.
        qint64 seen = -1;
        std::thread reader([&] {
            seen = db->read(
                [](Connection& r) { return intValue(r, QStringLiteral("SELECT COUNT(*) FROM parent")); });
        });
        reader.join();
        EXPECT_EQ(seen, 1);
    });
    EXPECT_EQ(
        db->read([](Connection& r) { return intValue(r, QStringLiteral("SELECT COUNT(*) FROM parent")); }),
        2);
    EXPECT_THROW(
        db->read([](Connection& r) { r.execute(QStringLiteral("INSERT INTO parent (id) VALUES (3)")); }),
        DatabaseError);
}

// What lies on disk while the store is open, database and log never checkpointed in between, must be a
// log that a fresh connection recovers whole, checksums and all, as after a crash.
TEST(DatabaseTest, ALogCopiedMidUseIsRecoveredWholeBySQLitesOwnFileLayer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    auto db = openTestPool(path);
    db->write(
        [](Connection& c) { c.execute(QStringLiteral("CREATE TABLE payload (n INTEGER, data BLOB)")); });
    for (int i = 0; i < 50; ++i) {
        db->write([&](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO payload (n, data) VALUES (?, randomblob(?))"),
                      {i, 100 + i * 150});
        });
    }
    // The files as a crash would leave them: database and log, never checkpointed in between.
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    ASSERT_GT(QFileInfo(copy + QStringLiteral("-wal")).size(), 50 * 4096);

    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto single = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(plain, sql, -1, &statement, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const QString value =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(single("SELECT count(*) FROM payload"), QStringLiteral("50"));
    EXPECT_EQ(single("SELECT sum(length(data)) FROM payload"), QString::number(50 * 100 + 150 * 49 * 50 / 2));
    EXPECT_EQ(single("PRAGMA integrity_check"), QStringLiteral("ok"));
    sqlite3_close_v2(plain);
}

// Once the log holds a thousand pages, they are copied into the database file in the background, not
// left for the writer to copy in the middle of some later commit.
TEST(DatabaseTest, ALongLogIsCopiedIntoTheDatabaseFileInTheBackground)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    auto db = openTestPool(path);
    db->write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE payload (data BLOB)")); });
    // About 1,200 pages of 4 KiB in small commits: past the background threshold, far below the
    // writer's own.
    for (int i = 0; i < 30; ++i) {
        db->write([](Connection& c) {
            c.execute(QStringLiteral(
                "INSERT INTO payload (data) SELECT randomblob(4000) FROM "
                "(WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 40) "
                "SELECT k FROM n)"));
        });
    }
    // The file grows only by a checkpoint; at least half of the rows written must reach it.
    const qint64 copied = 600 * 4096;
    // Waits for the background work; the bound only keeps a broken build from hanging.
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(path).size() < copied && waited.elapsed() < 60000)
        QThread::msleep(20);
    EXPECT_GE(QFileInfo(path).size(), copied);
    EXPECT_EQ(
        db->read([](Connection& r) { return intValue(r, QStringLiteral("SELECT COUNT(*) FROM payload")); }),
        1200);
}

TEST(DatabaseTest, CommitListenersHearTheChangedTablesIncludingFullTextOnes)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    std::vector<QSet<QString>> heard;
    const auto token = db->addCommitListener([&](const QSet<QString>& tables) { heard.push_back(tables); });
    db->write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE a (x)"));
        c.execute(QStringLiteral("CREATE VIRTUAL TABLE f USING fts5(body, tokenize = 'trigram')"));
    });
    heard.clear();
    db->write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO a (x) VALUES (1)")); });
    db->write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO f (body) VALUES ('hello')")); });
    db->write(
        [](Connection& c) { c.fetchValue(QStringLiteral("SELECT COUNT(*) FROM a")); }); // changes nothing
    EXPECT_THROW(db->write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO a (x) VALUES (2)"));
        throw std::runtime_error("rolled back");
    }),
                 std::runtime_error);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].contains(QStringLiteral("a")));
    EXPECT_TRUE(heard[1].contains(QStringLiteral("f")));
    EXPECT_FALSE(heard[1].contains(QStringLiteral("a")));
    db->removeCommitListener(token);
    db->write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO a (x) VALUES (3)")); });
    EXPECT_EQ(heard.size(), 2u);
}

TEST(DatabaseTest, StatementErrorsCarryCodeAndMessage)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    try {
        db->write([](Connection& c) { c.execute(QStringLiteral("SELECT * FROM missing_table")); });
        FAIL() << "expected an error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryResultCode(), 1);
        EXPECT_TRUE(error.logDescription().contains(QStringLiteral("no such table: missing_table")));
    }
    EXPECT_THROW(db->write([](Connection& c) {
        c.execute(QStringLiteral("SELECT ?"), {1, 2});
    }),
                 DatabaseError);
}

// Statements whose text grows with a list (IN lists of every length) must not pile up in the cache: a
// long session of deletions of every size would otherwise keep thousands of them, and their memory.
TEST(DatabaseTest, TheStatementCacheStaysBoundedWhateverTheListLengths)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    QList<QUuid> items;
    for (int n = 0; n < 300; ++n)
        items.append(insertText(store, QStringLiteral("item %1").arg(n), at(100 + n)));
    qsizetype next = 0;
    for (int size = 1; next + size <= items.size(); ++size) {
        store.deleteItems(items.mid(next, size), at(1000 + size));
        next += size;
    }
    for (int size = 1; size <= 200; ++size) {
        QList<QUuid> unknown;
        for (int n = 0; n < size; ++n)
            unknown.append(QUuid::createUuid());
        store.deleteItems(unknown, at(2000));
        store.joinedPlainText(unknown);
    }

    const auto [cached, memory] = ClipStoreTesting::writer(store).write([](Connection& db) {
        int current = 0;
        int highwater = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_STMT_USED, &current, &highwater, 0);
        return std::pair{db.cachedStatementCount(), current};
    });
    EXPECT_LE(cached, Connection::statementCacheLimit);
    EXPECT_LT(memory, 4 * 1024 * 1024);
    EXPECT_LE(ClipStoreTesting::writer(store).read([](Connection& db) { return db.cachedStatementCount(); }),
              Connection::statementCacheLimit);
    EXPECT_EQ(store.statistics().itemCount, 300 - next);
}
