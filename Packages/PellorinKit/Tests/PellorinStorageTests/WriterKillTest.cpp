#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

using namespace Pellorin;

namespace {

const char* const databaseVariable = "PELLORIN_WRITER_KILL_DATABASE";
const char* const roundVariable = "PELLORIN_WRITER_KILL_ROUND";
const QByteArray committedPrefix = "COMMITTED ";
const QByteArray rolledBackPrefix = "ROLLEDBACK ";

// A writer cache of twenty pages that spills when full, so that a transaction of a few dozen rows already
// writes pages into the log before it commits (or rolls back). No shape takes back part of a transaction
// after such a spill (ROLLBACK TO a savepoint): SQLite 3.40 can then leave frames in the log whose
// checksums end its recovery early, so later commits are lost at a crash.
Database::Configuration smallCache()
{
    Database::Configuration configuration = ClipStoreTesting::configuration();
    const auto prepare = configuration.prepareConnection;
    configuration.prepareConnection = [prepare](Connection& c) {
        if (prepare)
            prepare(c);
        c.executeScript(QStringLiteral("PRAGMA cache_size = 20; PRAGMA cache_spill = 20"));
    };
    return configuration;
}

const QString createTables = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS acknowledged (seq INTEGER PRIMARY KEY, rows INTEGER, bytes INTEGER);"
    "CREATE TABLE IF NOT EXISTS payload (seq INTEGER, data BLOB);"
    "CREATE INDEX IF NOT EXISTS payloadSeq ON payload (seq)");

const QString insertRows =
    QStringLiteral("INSERT INTO payload (seq, data) SELECT ?, randomblob(?) FROM "
                   "(WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
                   "SELECT k FROM n)");

void insert(Connection& c, qint64 seq, qint64 rows, qint64 bytes)
{
    c.execute(insertRows, {seq, bytes, rows});
}

// One shape of write transaction: what it does, and the rows and bytes it leaves for its seq when it
// commits (a rolled-back shape leaves none).
struct Shape {
    const char* name;
    std::function<void(Connection&, qint64 seq)> work;
    qint64 rows;
    qint64 bytes;
    bool rollsBack = false;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"one small row", [](Connection& c, qint64 seq) { insert(c, seq, 1, 100); }, 1, 100},
        {"more pages than the writer's cache holds",
         [](Connection& c, qint64 seq) {
             for (int i = 0; i < 3; ++i)
                 insert(c, seq, 50, 3000);
         },
         150, 150 * 3000},
        {"a rollback after a spill",
         [](Connection& c, qint64 seq) {
             insert(c, seq, 150, 3000);
             throw std::runtime_error("taken back");
         },
         0, 0, true},
        {"an update of rows committed earlier",
         [](Connection& c, qint64 seq) {
             c.execute(QStringLiteral("UPDATE payload SET data = randomblob(length(data)) WHERE seq IN "
                                      "(SELECT seq FROM acknowledged ORDER BY random() LIMIT 3)"));
             insert(c, seq, 2, 700);
         },
         2, 2 * 700},
    };
    return list;
}

// What a second connection finds for one seq: its acknowledgement row, and its payload rows and bytes.
struct Found {
    qint64 acknowledgedRows = -1;
    qint64 rows = 0;
    qint64 bytes = 0;
};

std::optional<Found> find(sqlite3* db, qint64 seq, QString* error)
{
    Found found;
    const auto query = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& onRow) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        sqlite3_bind_int64(statement, 1, seq);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(statement);
        if (rc != SQLITE_DONE)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    };
    if (!query("SELECT rows FROM acknowledged WHERE seq = ?",
               [&](sqlite3_stmt* s) { found.acknowledgedRows = sqlite3_column_int64(s, 0); }) ||
        !query("SELECT count(*), total(length(data)) FROM payload WHERE seq = ?", [&](sqlite3_stmt* s) {
            found.rows = sqlite3_column_int64(s, 0);
            found.bytes = qint64(sqlite3_column_double(s, 1));
        }))
        return std::nullopt;
    return found;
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

// A connection of SQLite's own, with nothing of the store's setup.
sqlite3* openPlain(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

// The child side: started by the test below, it writes transactions of every shape in a random order
// until it is killed, printing each seq once its commit (or its rollback) has returned.
TEST(WriterKillChild, DISABLED_WritesUntilKilled)
{
    const QString path = qEnvironmentVariable(databaseVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the writer-kill test's child";
    auto db = Database::openPool(path, smallCache());
    db->write([](Connection& c) { c.executeScript(createTables); });
    const qint64 firstSeq = qEnvironmentVariableIntValue(roundVariable) * qint64(1'000'000);
    for (qint64 seq = firstSeq;; ++seq) {
        const Shape& shape = shapes()[QRandomGenerator::global()->bounded(int(shapes().size()))];
        try {
            db->write([&](Connection& c) {
                shape.work(c, seq);
                c.execute(QStringLiteral("INSERT INTO acknowledged (seq, rows, bytes) VALUES (?, ?, ?)"),
                          {seq, shape.rows, shape.bytes});
            });
            std::printf("%s%lld\n", committedPrefix.constData(), static_cast<long long>(seq));
        } catch (const std::runtime_error&) {
            std::printf("%s%lld\n", rolledBackPrefix.constData(), static_cast<long long>(seq));
        }
        std::fflush(stdout);
    }
}

// A writer killed at any moment: every commit it acknowledged is there, whole, for a second connection
// both while the writer runs (right after the commit returned) and after the kill; nothing it rolled
// back is.
TEST(WriterKillTest, EveryAcknowledgedCommitSurvivesAKillAtAnyMoment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    std::map<qint64, bool> seen; // seq -> committed (true) or rolled back (false)
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(databaseVariable), path);
        environment.insert(QString::fromLatin1(roundVariable), QString::number(round));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WriterKillChild.DISABLED_WritesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        const int killAfter = QRandomGenerator::global()->bounded(5, 60);
        sqlite3* reader = nullptr;
        int acknowledged = 0;
        QByteArray pending;
        while (acknowledged < killAfter && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            pending += child.readAllStandardOutput();
            qsizetype end = -1;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                const bool committed = line.startsWith(committedPrefix);
                if (!committed && !line.startsWith(rolledBackPrefix))
                    continue;
                const qint64 seq =
                    line.mid(committed ? committedPrefix.size() : rolledBackPrefix.size()).toLongLong();
                seen[seq] = committed;
                ++acknowledged;
                // The writer is still writing: the commit that just returned must already be readable.
                if (!reader)
                    reader = openPlain(path, SQLITE_OPEN_READONLY);
                ASSERT_TRUE(reader);
                QString error;
                const auto found = find(reader, seq, &error);
                ASSERT_TRUE(found) << "seq " << seq << ": " << error.toStdString();
                EXPECT_EQ(found->acknowledgedRows >= 0, committed) << "seq " << seq;
                if (!committed) {
                    EXPECT_EQ(found->rows, 0) << "seq " << seq;
                }
            }
        }
        child.kill(); // SIGKILL, wherever the writer is in its work
        child.waitForFinished();
        sqlite3_close_v2(reader);
        pending += child.readAllStandardOutput();
        for (const QByteArray& line : pending.split('\n')) {
            if (line.startsWith(committedPrefix))
                seen[line.mid(committedPrefix.size()).toLongLong()] = true;
            else if (line.startsWith(rolledBackPrefix))
                seen[line.mid(rolledBackPrefix.size()).toLongLong()] = false;
        }
        ASSERT_GE(acknowledged, killAfter) << child.readAllStandardError().toStdString();
    }

    sqlite3* db = openPlain(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db);
    EXPECT_EQ(single(db, "PRAGMA integrity_check"), QStringLiteral("ok"));
    for (const auto& [seq, committed] : seen) {
        QString error;
        const auto found = find(db, seq, &error);
        ASSERT_TRUE(found) << error.toStdString();
        if (!committed) {
            EXPECT_EQ(found->acknowledgedRows, -1) << "rolled-back seq " << seq;
            EXPECT_EQ(found->rows, 0) << "rolled-back seq " << seq;
            continue;
        }
        ASSERT_GE(found->acknowledgedRows, 0) << "acknowledged seq " << seq << " is gone";
        EXPECT_EQ(found->rows, found->acknowledgedRows) << "seq " << seq;
    }
    EXPECT_EQ(single(db, "SELECT count(*) FROM acknowledged WHERE (SELECT total(length(data)) FROM payload "
                         "p WHERE p.seq = acknowledged.seq) != bytes"),
              QStringLiteral("0"));
    sqlite3_close_v2(db);
}

// A transaction that spilled pages into the log and was then rolled back leaves nothing behind: not in
// the log for the next checkpoint, and not over a commit another process made in between.
TEST(WriterKillTest, ARolledBackSpillLeavesNothingBehindForTheNextWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    auto db = Database::openPool(path, smallCache());
    db->write([](Connection& c) {
        c.executeScript(createTables);
        insert(c, 1, 40, 3000);
        c.execute(QStringLiteral("INSERT INTO acknowledged (seq, rows, bytes) VALUES (1, 40, 120000)"));
    });
    EXPECT_THROW(db->write([](Connection& c) {
        insert(c, 2, 150, 3000);
        throw std::runtime_error("taken back");
    }),
                 std::runtime_error);

    // Another writer of the same file commits in between: it rewrites the first rows.
    sqlite3* other = openPlain(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(other);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE payload SET data = zeroblob(2999) WHERE seq = 1", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);

    // The store's writer reads, commits and checkpoints again, then closes.
    db->write([](Connection& c) { insert(c, 3, 1, 10); });
    db->read([](Connection& c) { c.fetchValue(QStringLiteral("SELECT count(*) FROM payload")); });
    db.reset();

    ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(single(other, "SELECT count(*) FROM payload WHERE seq = 2"), QStringLiteral("0"));
    EXPECT_EQ(single(other, "SELECT count(*) FROM payload WHERE seq = 1 AND length(data) = 2999"),
              QStringLiteral("40"));
    EXPECT_EQ(single(other, "SELECT count(*) FROM payload WHERE seq = 3"), QStringLiteral("1"));
    EXPECT_EQ(single(other, "PRAGMA integrity_check"), QStringLiteral("ok"));
    sqlite3_close_v2(other);
}

// Whatever way SQLite lays out the log (here padded to whole sectors, psow=0), a commit is in the file by
// the time it returns: a second connection reads it at once, whole.
TEST(WriterKillTest, EveryCommitIsReadableByASecondConnectionAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    auto db =
        Database::openPool(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
                               QStringLiteral("?psow=0"),
                           smallCache());
    db->write([](Connection& c) { c.executeScript(createTables); });
    sqlite3* reader = openPlain(path, SQLITE_OPEN_READONLY);
    ASSERT_TRUE(reader);
    for (qint64 seq = 1; seq <= 60; ++seq) {
        const Shape& shape = shapes()[size_t(seq) % 2]; // one small row, or more pages than the cache holds
        db->write([&](Connection& c) {
            shape.work(c, seq);
            c.execute(QStringLiteral("INSERT INTO acknowledged (seq, rows, bytes) VALUES (?, ?, ?)"),
                      {seq, shape.rows, shape.bytes});
        });
        QString error;
        const auto found = find(reader, seq, &error);
        ASSERT_TRUE(found) << "seq " << seq << ": " << error.toStdString();
        EXPECT_EQ(found->acknowledgedRows, shape.rows) << "seq " << seq;
        EXPECT_EQ(found->rows, shape.rows) << "seq " << seq;
        EXPECT_EQ(found->bytes, shape.bytes) << "seq " << seq;
    }
    sqlite3_close_v2(reader);
}
