#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {
const char* const storeVariable = "PELLORIN_CRASH_TEST_STORE";
const QByteArray idPrefix = "INGESTED ";
} // namespace

// The child side: started by the test below with the store's folder in the environment, it ingests
// distinct clips (some with payload files) until it is killed, printing each identifier after its commit.
TEST(CrashSafetyChild, DISABLED_IngestsUntilKilled)
{
    const QString folder = qEnvironmentVariable(storeVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash-safety test's child";
    auto store = ClipStore::open(folder, QStringLiteral("crash-child"));
    const quint64 run = QRandomGenerator::global()->generate64();
    for (qint64 n = 0;; ++n) {
        QString text = QStringLiteral("clip %1 of run %2").arg(n).arg(run);
        if (n % 7 == 3)
            text += QString(ClipStoreTesting::inlineLimit, u'p');
        const auto result = store->ingest(textClip(text, QDateTime::currentDateTimeUtc()), false);
        std::printf("%s%s\n", idPrefix.constData(),
                    result->itemID().toString(QUuid::WithoutBraces).toLatin1().constData());
        std::fflush(stdout);
    }
}

TEST(CrashSafetyTest, EveryCommittedItemSurvivesAKillAtAnyMoment)
{
    DiskStore disk;
    disk.store.reset();
    QList<QUuid> committed;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(storeVariable), disk.dataPath());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashSafetyChild.DISABLED_IngestsUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        const int killAfter = QRandomGenerator::global()->bounded(5, 80);
        QByteArray output;
        while (output.count(idPrefix) < killAfter && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        child.kill(); // SIGKILL, wherever the child is in its work
        child.waitForFinished();
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(idPrefix))
                committed.append(QUuid::fromString(QString::fromLatin1(line.mid(idPrefix.size()))));
        }
        ASSERT_GE(output.count(idPrefix), killAfter) << child.readAllStandardError().toStdString();
    }

    auto store = ClipStore::open(disk.dataPath(), QStringLiteral("dev"));
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
    for (const QUuid& id : committed) {
        ASSERT_TRUE(store->item(id)) << id.toString().toStdString();
        const auto text = store->plainText(id);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), store->item(id)->byteSize);
    }
}

namespace {
const char* const clearVariable = "PELLORIN_CRASH_TEST_CLEAR";
const QByteArray clearedLine = "CLEARED";
} // namespace

// The child side of the test below: clears the whole history in one transaction, says so once it has
// returned, and waits to be killed without ever closing the store.
TEST(CrashSafetyChild, DISABLED_ClearsAndWaits)
{
    const QString folder = qEnvironmentVariable(clearVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash-safety test's child";
    auto store = ClipStore::open(folder, QStringLiteral("crash-child"));
    // A reader in the middle of a read (as an observer's fetch may be) keeps the log from being copied
    // into the database file, so after the commit the log alone holds the change.
    sqlite3* reader = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/Pellorin.sqlite")).constData(), &reader,
                    SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM clip_item;", nullptr, nullptr, nullptr);
    store->deleteAll(true, QDateTime::currentDateTimeUtc());
    std::printf("%s\n", clearedLine.constData());
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

// A transaction much larger than the writer's page cache spills pages into the log before it commits,
// and then SQLite rewrites frame headers on their own at commit. All of that must reach the file by the
// time the commit returns: the history a user cleared must not come back after a kill.
TEST(CrashSafetyTest, AClearedHistoryLargerThanThePageCacheStaysClearedAfterAKill)
{
    DiskStore disk;
    // About 40 MB of rows: far past the writer's cache, and deleting them (with secure delete
    // overwriting every freed page) dirties all of it.
    const QString filler(30000, u'x');
    for (int n = 0; n < 1300; ++n)
        insertText(*disk.store, QString::number(n) + filler, at(1000 + n));
    disk.store.reset();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(clearVariable), disk.dataPath());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CrashSafetyChild.DISABLED_ClearsAndWaits"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    QDeadlineTimer deadline(std::chrono::minutes(3));
    while (!output.contains(clearedLine) && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(output.contains(clearedLine)) << child.readAllStandardError().toStdString();

    auto store = ClipStore::open(disk.dataPath(), QStringLiteral("dev"));
    EXPECT_EQ(store->statistics().itemCount, 0);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), 0);
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}
