// Deletion at scale on a 100,000-item store on disk: a retention pass that tombstones half of it,
// deleting 10,000 chosen items, and the orphan sweep over 20,000 payload files; while a pass that removes
// every unpinned item runs, how long a copy waits (goal: under 1 s) and how long the quit's stop takes to
// end it (goal: under 2 s). The fixture is made
// once through ingest and copied afresh for every measured pass, since each pass consumes it.
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

using namespace Pellorin;

namespace {

// PELLORIN_BENCH_ITEMS overrides the size for a quick look; the goals are stated for 100,000.
const int fixtureItems = qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS") > 0
                             ? qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS")
                             : 100000;

QDateTime second(qint64 n)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + n, Qt::UTC);
}

// The fixture's folder: every 50th item holds a payload file, every 100th is pinned. Making it takes
// minutes; PELLORIN_BENCH_FIXTURE names a folder that keeps it between runs (made there when it holds
// no store yet, only read otherwise).
const QString& fixtureFolder()
{
    static QTemporaryDir temporary;
    static const QString path = qEnvironmentVariableIsEmpty("PELLORIN_BENCH_FIXTURE")
                                    ? temporary.path()
                                    : qEnvironmentVariable("PELLORIN_BENCH_FIXTURE");
    static const bool made = [] {
        const QString storeFolder = QDir(path).filePath(QStringLiteral("Pellorin"));
        if (QFileInfo::exists(QDir(storeFolder).filePath(QStringLiteral("Pellorin.sqlite"))))
            return true;
        auto store = ClipStore::open(storeFolder, QStringLiteral("bench"));
        const Pinboard board = store->createPinboard(QStringLiteral("Kept"), std::nullopt, second(0));
        for (int i = 0; i < fixtureItems; ++i) {
            QString text = QStringLiteral("item %1 with some words to search for").arg(i);
            if (i % 50 == 0)
                text += QString(70000, QChar(u'a' + i % 26));
            CapturedClip clip;
            clip.flavors.append({PasteboardTypes::plainText, text.toUtf8(), 0});
            clip.capturedAt = second(i);
            const auto result = store->ingest(clip, false);
            if (result && i % 100 == 0)
                store->add(result->itemID(), board.id, second(i));
        }
        return true;
    }();
    Q_UNUSED(made);
    return path;
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// A fresh copy of the fixture, opened.
struct FreshStore {
    QTemporaryDir dir;
    std::shared_ptr<ClipStore> store;
    FreshStore()
    {
        copyFolder(fixtureFolder(), dir.path());
        store = ClipStore::open(dir.filePath(QStringLiteral("Pellorin")), QStringLiteral("bench"));
        settle();
    }
    // Puts everything written so far on the disk, as a store's files are after a while: removing a
    // file whose blocks are still only in memory costs next to nothing and would flatter the figures.
    void settle() const
    {
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
};

void BM_RetentionDeletingHalf(benchmark::State& state)
{
    qint64 removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<FreshStore> fresh(std::in_place);
        state.ResumeTiming();
        removed = fresh->store->applyRetention(RetentionPeriod::forever_, fixtureItems / 2, std::nullopt,
                                               second(fixtureItems));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_RetentionDeletingHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

// A copy made half a second into a pass over every unpinned item, then the quit's stop half a second
// after the copy is in: "copyWaitMs" is how long the copy took to be stored, "stopMs" how long the pass
// went on after the stop.
void BM_CopyAndQuitDuringRetention(benchmark::State& state)
{
    double copyWait = 0;
    double stopTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<FreshStore> fresh(std::in_place);
        ClipStore& store = *fresh->store;
        QElapsedTimer sinceStop;
        std::thread pass([&] {
            try {
                store.applyRetention(RetentionPeriod::day, std::nullopt, std::nullopt,
                                     QDateTime::currentDateTimeUtc());
            } catch (const Velmor::Error&) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
        QElapsedTimer copy;
        copy.start();
        CapturedClip clip;
        clip.flavors.append({PasteboardTypes::plainText, QByteArrayLiteral("made during the pass"), 0});
        clip.capturedAt = QDateTime::currentDateTimeUtc();
        store.ingest(clip, false);
        copyWait = double(copy.elapsed());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sinceStop.start();
        store.stopLongWork();
        pass.join();
        stopTime = double(sinceStop.elapsed());
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["copyWaitMs"] = copyWait;
    state.counters["stopMs"] = stopTime;
}
BENCHMARK(BM_CopyAndQuitDuringRetention)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteChosenItems(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<FreshStore> fresh(std::in_place);
        QList<QUuid> all;
        ClipStoreTesting::writer(*fresh->store).read([&](Connection& db) {
            db.forEachRow(QStringLiteral("SELECT id FROM clip_item"), {},
                          [&](const Row& row) { all.append(*SqlValue::decodeUuid(row.blob(0))); });
        });
        QRandomGenerator random(7);
        std::shuffle(all.begin(), all.end(), random);
        const QList<QUuid> chosen = all.mid(0, std::min<qsizetype>(10000, all.size()));
        state.ResumeTiming();
        fresh->store->deleteItems(chosen, second(fixtureItems));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteChosenItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrphanSweep(benchmark::State& state)
{
    qint64 removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<FreshStore> fresh(std::in_place);
        const BlobStore blobs = ClipStoreTesting::blobs(*fresh->store);
        struct utimbuf old;
        old.actime = old.modtime = second(0).toSecsSinceEpoch();
        for (int i = 0; i < 20000; ++i) {
            const QByteArray bytes = QByteArray::number(i) + " orphan";
            const QString path = *blobs.path(ContentHasher::hash(bytes));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                state.SkipWithError("could not write the orphan files");
                return;
            }
            file.close();
            utime(QFile::encodeName(path).constData(), &old);
        }
        fresh->settle();
        state.ResumeTiming();
        removed = fresh->store->sweepOrphanFiles(second(3600));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_OrphanSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
