// The write-ahead log beside an on-disk database is cut back to nothing once commits stop for a moment,
// and, when a reader kept that from happening, once the reader is done.
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/Database.h"

#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <semaphore>
#include <thread>

using namespace Pellorin;
using namespace std::chrono_literals;
using PellorinTest::waitUntil;

namespace {

qint64 logSize(const QString& path)
{
    return QFileInfo(path + QStringLiteral("-wal")).size();
}

void writeRows(Database& db, int count)
{
    for (int i = 0; i < count; ++i)
        db.write([&](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO t (body) VALUES (?)"),
                      {QString(2000, QChar(u'a' + i % 26))});
        });
}

} // namespace

TEST(DatabaseLogTrimTest, TheLogIsCutBackWhenCommitsStopAndAfterTheReaderThatHeldItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    Database::Configuration configuration = ClipStoreTesting::configuration();
    configuration.logTrimDelay = 100ms;
    auto db = Database::openPool(path, configuration);
    db->write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)"));
    });

    writeRows(*db, 50);
    EXPECT_TRUE(waitUntil([&] { return logSize(path) == 0; })) << logSize(path);

    // A reader in an older state of the file keeps the log whole while it reads.
    std::binary_semaphore reading(0), done(0);
    std::thread reader([&] {
        db->read([&](Connection& c) {
            c.fetchValue(QStringLiteral("SELECT count(*) FROM t"));
            reading.release();
            done.acquire();
        });
    });
    reading.acquire();
    writeRows(*db, 50);
    waitUntil([] { return false; }, 500);
    EXPECT_GT(logSize(path), 0);

    // With no commit after it, its end alone lets the log go.
    done.release();
    reader.join();
    EXPECT_TRUE(waitUntil([&] { return logSize(path) == 0; })) << logSize(path);
    db->read([](Connection& c) {
        EXPECT_EQ(std::get<qint64>(c.fetchValue(QStringLiteral("SELECT count(*) FROM t"))->storage()), 100);
    });
}

// A run that ended without closing its database leaves the log behind: it goes soon after the next opening,
// with nothing written meanwhile.
TEST(DatabaseLogTrimTest, ALogLeftByAnEarlierRunIsCutBackSoonAfterOpening)
{
    QTemporaryDir dir;
    const QString earlier = dir.filePath(QStringLiteral("earlier.sqlite"));
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(earlier).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                           "  INSERT INTO t (body) SELECT printf('%.2000c', 'x') FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The files as a process killed now would leave them.
    ASSERT_TRUE(QFile::copy(earlier, path));
    ASSERT_TRUE(QFile::copy(earlier + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    sqlite3_close(raw);
    ASSERT_GT(logSize(path), 0);

    Database::Configuration configuration = ClipStoreTesting::configuration();
    configuration.logTrimDelay = 100ms;
    auto db = Database::openPool(path, configuration);
    EXPECT_TRUE(waitUntil([&] { return logSize(path) == 0; })) << logSize(path);
    db->read([](Connection& c) {
        EXPECT_EQ(std::get<qint64>(c.fetchValue(QStringLiteral("SELECT count(*) FROM t"))->storage()), 100);
    });
}
