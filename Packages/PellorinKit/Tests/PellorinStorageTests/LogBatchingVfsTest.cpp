#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace Pellorin;

namespace {

// A small writer cache, so that a few hundred pages already overflow it: SQLite then writes pages into
// the log before the commit and rewrites frame headers on their own at the commit.
Database::Configuration smallCache()
{
    Database::Configuration configuration = ClipStoreTesting::configuration();
    const auto prepare = configuration.prepareConnection;
    configuration.prepareConnection = [prepare](Connection& c) {
        if (prepare)
            prepare(c);
        c.executeScript(QStringLiteral("PRAGMA cache_size = 20"));
    };
    return configuration;
}

// Write calls this process has made so far, counted by the kernel.
qint64 writeCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscw: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

QString single(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    else
        ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return value;
}

const QString insertRows = QStringLiteral(
    "INSERT INTO payload (data) SELECT randomblob(?) FROM "
    "(WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) SELECT k FROM n)");

struct Shape {
    const char* name;
    std::function<void(Connection&)> work;
    int rows;
    qint64 bytes;
};

} // namespace

// Every shape of transaction: whatever the layer gathered for the log must be in the file once the
// commit returns, so that the files a crash leaves behind (database and log, never checkpointed)
// hold the commit, as SQLite's own file layer reads and checks them.
TEST(LogBatchingVfsTest, EveryCommitIsInTheLogFileWhenItReturns)
{
    const Shape shapes[] = {
        {"one small row",
         [](Connection& c) {
             c.execute(insertRows, {qint64(100), qint64(1)});
         },
         1, 100},
        {"more pages than one batch holds",
         [](Connection& c) {
             c.execute(insertRows, {qint64(3000), qint64(150)});
         },
         150, 150 * 3000},
        {"more pages than the writer's cache holds",
         [](Connection& c) {
             for (int i = 0; i < 6; ++i)
                 c.execute(insertRows, {qint64(3000), qint64(50)});
         },
         300, 300 * 3000},
        {"a savepoint taken back in the middle",
         [](Connection& c) {
             c.execute(insertRows, {qint64(2000), qint64(10)});
             c.execute(QStringLiteral("SAVEPOINT middle"));
             c.execute(insertRows, {qint64(3000), qint64(120)});
             c.execute(QStringLiteral("ROLLBACK TO middle"));
             c.execute(QStringLiteral("RELEASE middle"));
             c.execute(insertRows, {qint64(500), qint64(4)});
         },
         14, 10 * 2000 + 4 * 500},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.sqlite"));
        auto db = Database::openPool(path, smallCache());
        db->write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE payload (data BLOB)")); });
        db->write(shape.work);

        // The files as a kill right now would leave them; the pool stays open and never closes its log.
        const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        sqlite3* plain = nullptr;
        ASSERT_EQ(sqlite3_open_v2(copy.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(single(plain, "SELECT count(*) FROM payload"), QString::number(shape.rows));
        EXPECT_EQ(single(plain, "SELECT total(length(data)) FROM payload"),
                  QString::number(shape.bytes) + QStringLiteral(".0"));
        EXPECT_EQ(single(plain, "PRAGMA integrity_check"), QStringLiteral("ok"));
        sqlite3_close_v2(plain);
    }
}

// What the layer is for: a commit of a couple of dozen pages reaches the log in one system call, not two
// per page.
TEST(LogBatchingVfsTest, ACommitHandsItsPagesToTheSystemInOneWrite)
{
    if (writeCalls() < 0)
        GTEST_SKIP() << "the kernel does not count this process's writes";
    QTemporaryDir dir;
    auto db = Database::openPool(dir.filePath(QStringLiteral("t.sqlite")), ClipStoreTesting::configuration());
    db->write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE payload (data BLOB)")); });
    // The first commit into a fresh log also writes (and syncs) the log's header.
    db->write([](Connection& c) { c.execute(insertRows, {qint64(100), qint64(1)}); });

    const qint64 before = writeCalls();
    db->write([](Connection& c) { c.execute(insertRows, {qint64(3000), qint64(20)}); });
    const qint64 calls = writeCalls() - before;
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 2) << "about 40 without the layer";
}
