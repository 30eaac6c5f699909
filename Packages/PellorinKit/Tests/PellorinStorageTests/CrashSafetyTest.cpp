#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ClipQuery.h"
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

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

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

namespace {
const char* const editsVariable = "PELLORIN_CRASH_TEST_EDITS";
const QByteArray beginPrefix = "BEGIN ";
const QByteArray donePrefix = "DONE ";

// What the edits child is asked to be in the middle of when it is killed.
const char* const editTargets[] = {"clear", "retention", "pin", "rename", "checkpoint"};
} // namespace

// The child side of the test below: ingests copies (every third an old one, which a retention pass of a
// day removes), pins some to a pinboard and renames the pinboard, runs retention passes, clears the
// unpinned history and checkpoints the log into the database file, over and over until it is killed.
// It says "BEGIN <what>" before each change and "DONE <what> [<item>]" once the change has returned.
TEST(CrashSafetyChild, DISABLED_EditsUntilKilled)
{
    const QString folder = qEnvironmentVariable(editsVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash-safety test's child";
    auto store = ClipStore::open(folder, QStringLiteral("crash-child"));
    QList<Pinboard> pinboards = store->pinboards();
    const QUuid pinboard = pinboards.isEmpty()
                               ? store->createPinboard(QStringLiteral("Kept"), std::nullopt, at(1000)).id
                               : pinboards.first().id;
    sqlite3* checkpointer = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/Pellorin.sqlite")).constData(), &checkpointer,
                    SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(checkpointer, 10000);
    const auto say = [](const QByteArray& line) {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };
    const quint64 run = QRandomGenerator::global()->generate64();
    QUuid last;
    for (qint64 n = 1;; ++n) {
        const bool old = n % 3 == 0;
        // Long enough that clearing and retention passes have pages to rewrite.
        const QString text =
            QStringLiteral("edit %1 of run %2 ").arg(n).arg(run) + QString(n % 5 == 0 ? 40000 : 2000, u'e');
        say(beginPrefix + "ingest");
        last = store->ingest(textClip(text, old ? at(1'000'000 + n) : QDateTime::currentDateTimeUtc()), false)
                   ->itemID();
        say(donePrefix + "ingest " + last.toString(QUuid::WithoutBraces).toLatin1() +
            (old ? " old" : " new"));
        if (n % 4 == 1) {
            say(beginPrefix + "pin");
            store->add(last, pinboard, QDateTime::currentDateTimeUtc());
            say(donePrefix + "pin " + last.toString(QUuid::WithoutBraces).toLatin1());
        }
        if (n % 6 == 2) {
            say(beginPrefix + "rename");
            store->updatePinboard(pinboard, QStringLiteral("name %1").arg(n), std::nullopt,
                                  QDateTime::currentDateTimeUtc());
            say(donePrefix + "rename " + QByteArray::number(n));
        }
        if (n % 9 == 4) {
            say(beginPrefix + "retention");
            store->applyRetention(RetentionPeriod::day, std::nullopt, std::nullopt,
                                  QDateTime::currentDateTimeUtc());
            say(donePrefix + "retention");
        }
        if (n % 7 == 5) {
            say(beginPrefix + "checkpoint");
            sqlite3_exec(checkpointer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            say(donePrefix + "checkpoint");
        }
        if (n % 23 == 22) {
            say(beginPrefix + "clear");
            store->deleteAll(false, QDateTime::currentDateTimeUtc());
            say(donePrefix + "clear");
        }
    }
}

// Killed in the middle of clearing the history, of a retention pass, of a pinboard edit and of a
// checkpoint: after each kill the store opens whole, every change the child saw return is there, and the
// change it was in the middle of is there wholly or not at all.
TEST(CrashSafetyTest, AKillDuringClearRetentionPinboardEditOrCheckpointKeepsEveryReturnedChange)
{
    DiskStore disk;
    disk.store.reset();
    struct Item {
        bool old = false;
        bool pinned = false;
        bool live = true;
    };
    std::map<QUuid, Item> items;
    QString pinboardName = QStringLiteral("Kept");
    for (int round = 0; round < 2 * int(std::size(editTargets)); ++round) {
        const QByteArray target = editTargets[round % std::size(editTargets)];
        SCOPED_TRACE(target.constData());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(editsVariable), disk.dataPath());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashSafetyChild.DISABLED_EditsUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        // Killed a moment into the target's second run, so that it has changes to make.
        const int pauseMs = QRandomGenerator::global()->bounded(0, 15);
        QList<QByteArray> lines;
        QByteArray pending;
        int targetsBegun = 0;
        QDeadlineTimer deadline(std::chrono::minutes(2));
        while (targetsBegun < 2 && child.state() == QProcess::Running && !deadline.hasExpired()) {
            child.waitForReadyRead(1000);
            pending += child.readAllStandardOutput();
            qsizetype end = -1;
            while ((end = pending.indexOf('\n')) >= 0) {
                lines.append(pending.left(end));
                pending.remove(0, end + 1);
                if (lines.last() == beginPrefix + target)
                    ++targetsBegun;
            }
        }
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        child.kill();
        child.waitForFinished();
        ASSERT_EQ(targetsBegun, 2) << child.readAllStandardError().toStdString();
        pending += child.readAllStandardOutput();
        for (const QByteArray& line : pending.split('\n'))
            if (!line.isEmpty())
                lines.append(line);

        // What returned, in order; and the change begun but not seen to return.
        QByteArray inFlight;
        for (const QByteArray& line : lines) {
            if (line.startsWith(beginPrefix)) {
                inFlight = line.mid(beginPrefix.size());
                continue;
            }
            if (!line.startsWith(donePrefix))
                continue;
            inFlight.clear();
            const QList<QByteArray> words = line.mid(donePrefix.size()).split(' ');
            const QByteArray& what = words.first();
            if (what == "ingest") {
                items[QUuid::fromString(QString::fromLatin1(words.value(1)))] = {words.value(2) == "old"};
            } else if (what == "pin") {
                items[QUuid::fromString(QString::fromLatin1(words.value(1)))].pinned = true;
            } else if (what == "rename") {
                pinboardName = QStringLiteral("name %1").arg(QString::fromLatin1(words.value(1)));
            } else if (what == "retention" || what == "clear") {
                for (auto& [id, item] : items)
                    if (item.live && !item.pinned && (what == "clear" || item.old))
                        item.live = false;
            }
        }

        auto store = ClipStore::open(disk.dataPath(), QStringLiteral("dev"));
        EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
                  QStringLiteral("ok"));
        EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
        const auto isLive = [&](const QUuid& id) {
            const auto item = store->item(id);
            return item && !item->deletedAt;
        };
        const auto isPinned = [&](const QUuid& id) {
            return count(*store,
                         QStringLiteral(
                             "SELECT COUNT(*) FROM pinboard_entry WHERE itemID = ? AND deletedAt IS NULL"),
                         {id}) == 1;
        };
        // The change in flight: wholly there or wholly absent, and the model follows what happened.
        if (inFlight == "retention" || inFlight == "clear") {
            QList<QUuid> affected;
            for (const auto& [id, item] : items)
                if (item.live && !item.pinned && (inFlight == "clear" || item.old))
                    affected.append(id);
            const qsizetype gone =
                std::count_if(affected.begin(), affected.end(), [&](const QUuid& id) { return !isLive(id); });
            EXPECT_TRUE(gone == 0 || gone == affected.size())
                << inFlight.constData() << " took " << gone << " of " << affected.size() << " items";
            if (gone == affected.size())
                for (const QUuid& id : affected)
                    items[id].live = false;
        } else if (inFlight == "rename") {
            const QString name = store->pinboards().value(0).name;
            EXPECT_TRUE(name == pinboardName || name.startsWith(QStringLiteral("name ")))
                << name.toStdString();
            pinboardName = name;
        }
        int live = 0;
        for (auto& [id, item] : items) {
            if (inFlight == "pin" && !item.pinned && isPinned(id))
                item.pinned = true; // the pin in flight landed, whole
            EXPECT_EQ(isLive(id), item.live) << id.toString().toStdString();
            if (item.live) {
                ++live;
                EXPECT_EQ(isPinned(id), item.pinned) << id.toString().toStdString();
            }
        }
        // A copy whose ingest was in flight may have landed: it is the one live item the model does not
        // know, and is known from now on.
        QList<ClipItem> unknown;
        ClipQuery everything;
        everything.limit = 1'000'000;
        for (const ClipItem& item : store->items(everything))
            if (items.find(item.id) == items.end())
                unknown.append(item);
        EXPECT_LE(unknown.size(), inFlight == "ingest" ? 1 : 0) << live << " items known";
        for (const ClipItem& item : unknown)
            items[item.id] = {item.lastUsedAt < at(2'000'000)};
        ASSERT_EQ(store->pinboards().size(), 1);
        EXPECT_EQ(store->pinboards().first().name, pinboardName);
    }
}
