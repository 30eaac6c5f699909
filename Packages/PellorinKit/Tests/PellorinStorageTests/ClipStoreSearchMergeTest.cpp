#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ClipQuery.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

const char* const folderVariable = "PELLORIN_SEARCH_MERGE_KILL_FOLDER";
const char* const stopAtVariable = "PELLORIN_SEARCH_MERGE_KILL_AT";

// Searches of every kind: one and two letters, words, several terms, and terms nothing holds.
const QStringList queries{QStringLiteral("q"),     QStringLiteral("ж"),        QStringLiteral("ox"),
                          QStringLiteral("amber"), QStringLiteral("river 12"), QStringLiteral("stone lamp"),
                          QStringLiteral("zzqx"),  QStringLiteral("ъ"),        QStringLiteral("#7"),
                          QStringLiteral("Жук")};

using Found = QList<QList<QUuid>>;

Found search(ClipStore& store)
{
    Found found;
    for (const QString& query : queries) {
        QList<QUuid> ids;
        for (const ClipItem& item : store.items(ClipQuery(query, {}, 100000)))
            ids.append(item.id);
        found.append(ids);
    }
    return found;
}

qint64 segments(ClipStore& store)
{
    return count(store, QStringLiteral("SELECT count(DISTINCT segid) FROM clip_fts_idx"));
}

void checkIndex(ClipStore& store)
{
    ClipStoreTesting::writer(store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
    });
}

// Texts of about 1,500 characters copied one at a time: each copy adds a segment to the index, and the
// index merges them as copies do, leaving levels of several segments behind. Words made of random
// letters hold many different trigrams, so the merged index spans a few hundred pages.
void copyOneByOne(ClipStore& store, int copies)
{
    static const QStringList words{
        QStringLiteral("amber"), QStringLiteral("river"),  QStringLiteral("stone"),
        QStringLiteral("lamp"),  QStringLiteral("quartz"), QStringLiteral("жук"),
        QStringLiteral("oxen"),  QStringLiteral("meadow"), QStringLiteral("copper")};
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzабвгдежз");
    QRandomGenerator random(17);
    for (int i = 0; i < copies; ++i) {
        QString text = QStringLiteral("#%1").arg(i);
        while (text.size() < 1500) {
            text += u' ' + words[random.bounded(int(words.size()))] + QString::number(random.bounded(100));
            text += u' ';
            for (int length = random.bounded(3, 9); length > 0; --length)
                text += letters[random.bounded(int(letters.size()))];
        }
        insertText(store, text, at(1000 + i));
    }
}

} // namespace

// The index is merged a step at a time until its own rule finds nothing more to merge: fewer segments,
// the same answers to every search, and a sound index.
TEST(ClipStoreSearchMergeTest, MergesTheIndexInStepsAndEverySearchFindsTheSame)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    copyOneByOne(store, 300);
    const Found before = search(store);
    const qint64 segmentsBefore = segments(store);
    ASSERT_GE(segmentsBefore, 8);

    int steps = 0;
    ClipStoreTesting::onSearchMergeStep(store, [&](Connection&) { ++steps; });
    const int merged = store.mergeSearchIndex();
    EXPECT_EQ(merged, steps - 1); // the last step finds nothing to merge
    EXPECT_GE(merged, 2);
    EXPECT_LT(segments(store), segmentsBefore / 2);
    EXPECT_EQ(search(store), before);
    checkIndex(store);
    // Done: a second call merges nothing.
    EXPECT_EQ(store.mergeSearchIndex(), 0);

    // New copies are indexed and found beside the merged segments.
    const QUuid later = insertText(store, QStringLiteral("a later vixen"), at(9000));
    EXPECT_EQ(store.items(ClipQuery(QStringLiteral("vixen"), {}, 10)).value(0).id, later);
    EXPECT_EQ(store.items(ClipQuery(QStringLiteral("vi"), {}, 1)).value(0).id, later);
}

// A copy made while a step holds the writer waits only for that step: it is stored before the next one.
TEST(ClipStoreSearchMergeTest, ACopyMadeDuringAStepIsStoredBeforeTheNextStep)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    copyOneByOne(store, 300);
    const Found before = search(store);
    std::optional<QUuid> copied;
    std::thread copier;
    int step = 0;
    bool storedAtSecondStep = false;
    ClipStoreTesting::onSearchMergeStep(store, [&](Connection& db) {
        if (++step == 1) {
            copier =
                std::thread([&] { copied = insertText(store, QStringLiteral("made meanwhile"), at(9000)); });
            // Until the copy waits for the writer.
            while (ClipStoreTesting::writer(store).waitingWriterCount() == 0)
                QThread::yieldCurrentThread();
        } else if (step == 2) {
            const auto row =
                db.fetchValue(QStringLiteral("SELECT count(*) FROM clip_item WHERE previewText = ?"),
                              {QStringLiteral("made meanwhile")});
            storedAtSecondStep = row && *row == SqlValue(qint64(1));
        }
    });
    store.mergeSearchIndex();
    copier.join();
    ASSERT_TRUE(copied);
    EXPECT_GE(step, 2);
    EXPECT_TRUE(storedAtSecondStep);
    EXPECT_EQ(store.items(ClipQuery(QStringLiteral("meanwhile"), {}, 5)).value(0).id, *copied);
    EXPECT_EQ(search(store), before);
    checkIndex(store);
}

// The child side of the kill test: merges the index of the store in the folder and, inside the given step,
// says so and waits to be killed.
TEST(ClipStoreSearchMergeKillChild, DISABLED_MergesUntilKilled)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the kill test's child";
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    int left = qEnvironmentVariableIntValue(stopAtVariable);
    ClipStoreTesting::onSearchMergeStep(*store, [&](Connection&) {
        if (--left != 0)
            return;
        std::printf("MERGING\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    store->mergeSearchIndex();
    std::printf("DONE\n");
    std::fflush(stdout);
}

// Killed inside ever later steps, the store keeps every item, every search finds what it found, the
// index stays sound, and a later call finishes the merge.
TEST(ClipStoreSearchMergeTest, AKillBetweenStepsLosesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pellorin"));
    Found before;
    qint64 items = 0;
    qint64 segmentsBefore = 0;
    {
        auto store = ClipStore::open(folder, QStringLiteral("dev"));
        copyOneByOne(*store, 300);
        before = search(*store);
        items = store->items(ClipQuery(QString(), {}, 100000)).size();
        segmentsBefore = segments(*store);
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
            {QStringLiteral("--gtest_filter=ClipStoreSearchMergeKillChild.DISABLED_MergesUntilKilled"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("MERGING") && !output.contains("DONE") &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        const bool stopped = output.contains("MERGING");
        child.kill();
        child.waitForFinished();
        ASSERT_TRUE(stopped || output.contains("DONE")) << child.readAllStandardError().toStdString();
        auto store = ClipStore::open(folder, QStringLiteral("dev"));
        EXPECT_EQ(store->items(ClipQuery(QString(), {}, 100000)).size(), items);
        EXPECT_EQ(search(*store), before);
        checkIndex(*store);
        if (!stopped)
            break;
        ++kills;
    }
    EXPECT_GE(kills, 2);
    auto store = ClipStore::open(folder, QStringLiteral("dev"));
    EXPECT_EQ(store->mergeSearchIndex(), 0);
    EXPECT_LT(segments(*store), segmentsBefore / 2);
}
