#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/PasteboardTypes.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

const char* const folderVariable = "PELLORIN_RECLAIM_KILL_FOLDER";
const char* const stopAtVariable = "PELLORIN_RECLAIM_KILL_AT";

QString databasePath(const QString& folder)
{
    return folder + QStringLiteral("/Pellorin.sqlite");
}

// A store as the versions before made it: a file without the page map that lets free pages go one by one.
void makeOldStyleFile(const QString& folder)
{
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath(folder)).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

qint64 pragma(ClipStore& store, const char* name)
{
    return count(store, QStringLiteral("PRAGMA ") + QLatin1String(name));
}

// What the user sees of the history: every item with its text, and what a search finds.
struct Visible {
    QList<QUuid> ids;
    QHash<QUuid, QString> texts;
    QList<QUuid> found;
    bool operator==(const Visible&) const = default;
};

Visible visible(ClipStore& store)
{
    Visible v;
    for (const ClipItem& item : store.items(ClipQuery(QString(), {}, 100000)))
        v.ids.append(item.id);
    for (const QUuid& id : v.ids) {
        if (const auto text = store.representation(id, {PasteboardTypes::plainText}))
            v.texts.insert(id, QString::fromUtf8(text->data));
    }
    for (const ClipItem& item : store.items(ClipQuery(QStringLiteral("kept 145"), {}, 100000)))
        v.found.append(item.id);
    return v;
}

// An old-style store that held 1,500 texts of 3 KB and keeps the last 100: most of its file is free pages.
void fillAndDeleteMost(ClipStore& store)
{
    QList<QUuid> ids;
    const QString filler = QStringLiteral("filler words ").repeated(240);
    for (int i = 0; i < 1500; ++i)
        ids.append(insertText(store,
                              QStringLiteral("%1 %2 %3").arg(i >= 1400 ? "kept" : "gone").arg(i).arg(filler),
                              at(10 + i)));
    store.deleteItems(ids.first(1400), at(5000));
    store.purgeTombstones(at(6000));
}

qint64 fileSize(const QString& folder)
{
    return QFileInfo(databasePath(folder)).size();
}

} // namespace

// A store made before gives back what its deletions freed: written anew once, and from then on a few pages
// at a time, without writing it all again. Nothing it holds changes.
TEST(ClipStoreFreeSpaceTest, AnOldStoreIsWrittenAnewOnceAndThenGivesBackFreedPagesInSteps)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pellorin"));
    makeOldStyleFile(folder);
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    ASSERT_EQ(pragma(*store, "auto_vacuum"), 0);
    fillAndDeleteMost(*store);
    ASSERT_TRUE(ClipStoreTesting::writer(*store).truncateLog());
    const qint64 before = fileSize(folder);
    const Visible seen = visible(*store);
    ASSERT_EQ(seen.ids.size(), 100);
    ASSERT_EQ(seen.found.size(), 10);
    int rewriteSteps = 0;
    ClipStoreTesting::onRewriteProgress(*store, [&] { ++rewriteSteps; });

    EXPECT_TRUE(store->reclaimFreeSpace());
    EXPECT_GT(rewriteSteps, 0);
    EXPECT_EQ(pragma(*store, "auto_vacuum"), 2);
    EXPECT_EQ(pragma(*store, "freelist_count"), 0);
    EXPECT_LT(fileSize(folder), before / 4);
    EXPECT_EQ(visible(*store), seen);

    // Later deletions are given back in steps, the file never written whole again.
    const qint64 rewritten = rewriteSteps;
    const qint64 small = fileSize(folder);
    store->deleteItems(seen.ids.mid(50), at(7000));
    store->purgeTombstones(at(8000));
    EXPECT_TRUE(store->reclaimFreeSpace());
    EXPECT_EQ(rewriteSteps, rewritten);
    EXPECT_LT(fileSize(folder), small * 3 / 4);
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

// A new store keeps the page map from the start: its freed pages go without writing it anew.
TEST(ClipStoreFreeSpaceTest, ANewStoreGivesBackFreedPagesWithoutBeingWrittenAnew)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    EXPECT_EQ(pragma(store, "auto_vacuum"), 2);
    fillAndDeleteMost(store);
    ASSERT_TRUE(ClipStoreTesting::writer(store).truncateLog());
    const qint64 before = fileSize(disk.dataPath());
    const Visible seen = visible(store);
    int rewriteSteps = 0;
    ClipStoreTesting::onRewriteProgress(store, [&] { ++rewriteSteps; });
    EXPECT_TRUE(store.reclaimFreeSpace());
    EXPECT_EQ(rewriteSteps, 0);
    EXPECT_LT(fileSize(disk.dataPath()), before / 4);
    EXPECT_EQ(visible(store), seen);
}

// Writing the file anew holds the writer: a copy made meanwhile stops it and is stored at once; the work
// is done at a later call, and nothing of either is lost.
TEST(ClipStoreFreeSpaceTest, ACopyMadeWhileTheFileIsWrittenAnewStopsItAndIsStored)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pellorin"));
    makeOldStyleFile(folder);
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    fillAndDeleteMost(*store);
    const qint64 before = fileSize(folder);
    std::optional<QUuid> copied;
    std::thread copier;
    ClipStoreTesting::onRewriteProgress(*store, [&] {
        if (copier.joinable())
            return;
        copier =
            std::thread([&] { copied = insertText(*store, QStringLiteral("made meanwhile"), at(9000)); });
        // Until the copy waits for the writer.
        while (ClipStoreTesting::writer(*store).waitingWriterCount() == 0)
            QThread::yieldCurrentThread();
    });
    EXPECT_FALSE(store->reclaimFreeSpace());
    copier.join();
    ASSERT_TRUE(copied);
    EXPECT_EQ(store->items(ClipQuery(QString(), {}, 1)).value(0).id, *copied);
    EXPECT_EQ(pragma(*store, "auto_vacuum"), 0);

    ClipStoreTesting::onRewriteProgress(*store, {});
    EXPECT_TRUE(store->reclaimFreeSpace());
    EXPECT_LT(fileSize(folder), before / 4);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("meanwhile"), {}, 5)).value(0).id, *copied);
    EXPECT_EQ(store->items(ClipQuery(QString(), {}, 1000)).size(), 101);
}

// The child side of the kill test: writes the store in the folder anew and, at the given step of that work,
// says so and waits to be killed.
TEST(ClipStoreFreeSpaceKillChild, DISABLED_RewritesUntilKilled)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the kill test's child";
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    int left = qEnvironmentVariableIntValue(stopAtVariable);
    ClipStoreTesting::onRewriteProgress(*store, [&] {
        if (--left != 0)
            return;
        std::printf("REWRITING\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    store->reclaimFreeSpace();
    std::printf("DONE\n");
    std::fflush(stdout);
}

// Killed at ever later points of writing the file anew, the store keeps everything it held, and a later
// pass gives the space back.
TEST(ClipStoreFreeSpaceTest, AKillWhileTheFileIsWrittenAnewLosesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pellorin"));
    makeOldStyleFile(folder);
    Visible seen;
    qint64 before = 0;
    {
        auto store = ClipStore::open(folder, QStringLiteral("dev"));
        fillAndDeleteMost(*store);
        seen = visible(*store);
        ASSERT_TRUE(ClipStoreTesting::writer(*store).truncateLog());
        before = fileSize(folder);
    }
    int kills = 0;
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(folderVariable), folder);
        environment.insert(QString::fromLatin1(stopAtVariable), QString::number(stopAt));
        child.setProcessEnvironment(environment);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ClipStoreFreeSpaceKillChild.DISABLED_RewritesUntilKilled"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("REWRITING") && !output.contains("DONE") &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        const bool stopped = output.contains("REWRITING");
        child.kill();
        child.waitForFinished();
        ASSERT_TRUE(stopped || output.contains("DONE")) << child.readAllStandardError().toStdString();
        auto store = ClipStore::open(folder, QStringLiteral("dev"));
        EXPECT_EQ(visible(*store), seen);
        EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
                  QStringLiteral("ok"));
        if (!stopped)
            break;
        ++kills;
        EXPECT_EQ(pragma(*store, "auto_vacuum"), 0);
    }
    EXPECT_GE(kills, 2);
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    EXPECT_TRUE(store->reclaimFreeSpace());
    EXPECT_LT(fileSize(folder), before / 4);
}
