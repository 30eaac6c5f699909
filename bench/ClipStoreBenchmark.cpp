// The clip store at 100,000 items, on disk in a temporary folder: ingest, duplicate bump, search,
// the first history page and the delay from a commit to the delivery of the changed first page.
// The fixture is built once per process through ingest itself, so its rows are realistic.
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/PasteboardTypes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Pellorin;
using Clock = std::chrono::steady_clock;

namespace {

// PELLORIN_BENCH_ITEMS overrides the size for a quick look; the goals are stated for 100,000.
const int fixtureItems = qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS") > 0
                             ? qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS")
                             : 100000;

const QStringList& words()
{
    static const QStringList list =
        QStringLiteral(
            "the of and to in is you that it he was for on are as with his they at be this have from or one "
            "had by "
            "word but not what all were we when your can said there use an each which she do how their if "
            "will up other "
            "about out many then them these so some her would make like him into time has look two more "
            "write go see "
            "number no way could people my than first water been call who oil its now find long down day did "
            "get come "
            "made may part over new sound take only little work know place year live me back give most very "
            "after thing "
            "our just name good sentence man think say great where help through much before line right too "
            "mean old any "
            "same tell boy follow came want show also around form three small set put end does another well "
            "large must "
            "big even such because turn here why ask went men read need land different home us move try kind "
            "hand "
            "picture again change off play spell air away animal house point page letter mother answer found "
            "study still "
            "learn should America world high every near add food between own below country plant last school "
            "father keep "
            "tree never start city earth eye light thought head under story saw left don't few while along "
            "might close "
            "something seem next hard open example begin life always those both paper together got group "
            "often run "
            "important until children side feet car mile night walk white sea began grow took river four "
            "carry state once "
            "book hear stop without second later miss idea enough eat face watch far Indian really almost "
            "let above girl "
            "sometimes mountain cut young talk soon list song being leave family it's function return const "
            "class struct "
            "invoice meeting password address Berlin Moscow привет работа документ ёлка встреча счёт письмо")
            .split(u' ');
    return list;
}

QString sentence(QRandomGenerator& random, int wordCount)
{
    QStringList parts;
    for (int i = 0; i < wordCount; ++i)
        parts.append(words()[random.bounded(int(words().size()))]);
    return parts.join(u' ');
}

QByteArray png(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CapturedClip::Flavor flavor(const QString& type, const QByteArray& data, qint64 entry = 0)
{
    return {type, data, entry};
}

// The oldest tenth of a history holds, in one text of ten, words in a script that the rest never uses (a
// language written then and no longer): thousands of texts hold their letters, all of them far back. The
// second word's letters vary, so that its first begins some two hundred trigrams.
QString farBackWords(int serial)
{
    if (serial >= fixtureItems / 10 || serial % 10 != 0)
        return QString();
    const auto greek = [](int k) { return QChar(char16_t(0x3B1 + k)); };
    return QStringLiteral(" λόγος ξ") + greek(serial / 10 % 17) + greek(serial / 170 % 12);
}

// One generated clip of mixed kind and length; distinct by its serial number.
CapturedClip generatedClip(QRandomGenerator& random, int serial, const QDateTime& when)
{
    const int roll = random.bounded(100);
    const QString app = QStringLiteral("org.example.app%1").arg(random.bounded(12));
    QList<CapturedClip::Flavor> flavors;
    if (roll < 62) {
        const int length = random.bounded(100) < 90 ? random.bounded(3, 40) : random.bounded(40, 400);
        flavors.append(flavor(
            PasteboardTypes::plainText,
            (sentence(random, length) + farBackWords(serial) + QStringLiteral(" #%1").arg(serial)).toUtf8()));
    } else if (roll < 72) {
        const QString text = sentence(random, random.bounded(5, 60)) + QStringLiteral(" #%1").arg(serial);
        flavors.append(flavor(PasteboardTypes::plainText, text.toUtf8()));
        flavors.append(flavor(PasteboardTypes::html, ("<p>" + text + "</p>").toUtf8()));
    } else if (roll < 84) {
        flavors.append(
            flavor(PasteboardTypes::plainText, QStringLiteral("https://www.example.org/%1/%2?id=%3")
                                                   .arg(words()[random.bounded(int(words().size()))])
                                                   .arg(serial)
                                                   .arg(random.generate())
                                                   .toUtf8()));
    } else if (roll < 88) {
        flavors.append(
            flavor(PasteboardTypes::plainText,
                   QStringLiteral("#%1").arg(serial % 0xffffff, 6, 16, QLatin1Char('0')).toUtf8()));
    } else if (roll < 98) {
        const int files = random.bounded(1, 4);
        for (int f = 0; f < files; ++f)
            flavors.append(flavor(PasteboardTypes::fileURL,
                                  QStringLiteral("file:///home/user/Documents/%1-%2-%3.odt")
                                      .arg(words()[random.bounded(int(words().size()))])
                                      .arg(serial)
                                      .arg(f)
                                      .toUtf8(),
                                  f));
    } else if (roll < 99 && serial % 10 == 0) {
        // A few large payloads (one in a thousand), stored as files.
        flavors.append(flavor(PasteboardTypes::plainText,
                              (sentence(random, 12000) + QStringLiteral(" #%1").arg(serial)).toUtf8()));
    } else if (roll < 99) {
        flavors.append(flavor(PasteboardTypes::plainText,
                              sentence(random, 8).toUtf8() + " #" + QByteArray::number(serial)));
    } else {
        flavors.append(flavor(PasteboardTypes::png, png(random.bounded(16, 200), random.bounded(16, 200),
                                                        QRgb(0xff000000u | quint32(serial)))));
    }
    return CapturedClip(flavors, when, app, QStringLiteral("App %1").arg(app.right(1)));
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<ClipStore> store;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    QList<QUuid> textItems;
    int serial = 0;
    // Whether the store was a kept one, opened as it was, rather than built here through ingest.
    bool reused = false;

    Fixture()
    {
        // PELLORIN_BENCH_FIXTURE names a folder that keeps the generated store between runs.
        const QString kept = qEnvironmentVariable("PELLORIN_BENCH_FIXTURE");
        const QString folder = kept.isEmpty() ? dir.filePath(QStringLiteral("Pellorin")) : kept;
        reused = !kept.isEmpty() && QFileInfo::exists(kept + QStringLiteral("/Pellorin.sqlite"));
        store = ClipStore::open(folder, QStringLiteral("bench"));
        if (reused) {
            tidySearchIndex();
            serial = int(store->statistics().itemCount) + 1000000;
            for (const ClipItem& item : store->items(ClipQuery(QString(), {ClipKind::text}, 1000)))
                textItems.append(item.id);
            clock = store->items(ClipQuery(QString(), {}, 1)).first().lastUsedAt;
            return;
        }
        // In bursts, as copies queued while the store was busy are stored: each burst is one transaction
        // through the store's own ingest, so the rows are those single copies would make, at a small
        // part of the cost of a commit per copy.
        QRandomGenerator random(42);
        while (serial < fixtureItems) {
            QList<ClipStore::QueuedClip> burst;
            QList<int> serials;
            for (; serial < fixtureItems && burst.size() < burstSize; ++serial) {
                burst.append({generatedClip(random, serial, nextTime()), false});
                serials.append(serial);
            }
            const auto results = store->ingest(burst);
            for (qsizetype i = 0; i < results.size(); ++i) {
                if (results[i].result && textItems.size() < 1000 && serials[i] % 50 == 0)
                    textItems.append(results[i].result->itemID());
            }
        }
        tidySearchIndex();
    }
    // The program merges the search index's segments at every start and every hour (the maintenance
    // pass), and gives the pages that frees back to the file system, so a store is measured as the
    // program keeps it; a store the pass already tidied takes no step.
    void tidySearchIndex()
    {
        const auto start = std::chrono::steady_clock::now();
        const int steps = store->mergeSearchIndex();
        store->reclaimFreeSpace();
        std::fprintf(stderr, "fixture: search index merged in %d steps, %.1f s with the space given back\n",
                     steps, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    static constexpr int burstSize = 2000;
    QDateTime nextTime()
    {
        clock = clock.addMSecs(1000);
        return clock;
    }
};

// Made at the first use, ended by main while the application still runs: the store's threads are joined
// and a store built here is removed with its temporary folder (a hundred megabytes at 100,000 items).
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void reportPercentiles(benchmark::State& state, std::vector<double> samples, const std::string& prefix = {})
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double p) {
        return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
    };
    state.counters[prefix + "p50_ms"] = at(0.50);
    state.counters[prefix + "p95_ms"] = at(0.95);
    state.counters[prefix + "max_ms"] = samples.back();
}

// Pages the writer has handed to the write-ahead log so far: what a copy costs in writes, whatever the
// clock of a shared machine says.
qint64 pagesWritten(ClipStore& store)
{
    return ClipStoreTesting::writer(store).writeWithoutTransaction([](Connection& db) {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
        return qint64(current);
    });
}

void reportPagesPerClip(benchmark::State& state, qint64 pages, qint64 clips)
{
    if (clips > 0)
        state.counters["pages_per_clip"] = double(pages) / double(clips);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of every thread of the process, the store's background checkpoints included.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Ingest rates are counted by the wall clock (items_per_second, with UseRealTime) and, beside it, by the
// processor time the whole process spent on them: on a loaded machine the two part ways, and the main
// thread's processor time alone would leave out what the copy waited for.
void reportCpuRate(benchmark::State& state, qint64 items, double cpuSeconds)
{
    if (cpuSeconds > 0)
        state.counters["items_per_cpu_second"] = double(items) / cpuSeconds;
}

// The history panel asks for a page of 300; a quick look at the first cards takes 50.
// To find the slow ones: PELLORIN_BENCH_PER_TERM=1 prints each search's time on stderr, and
// PELLORIN_BENCH_TERM=<text> searches for that text alone.
void searchBenchmark(benchmark::State& state, const QStringList& terms, qint64 limit = 50,
                     const QSet<ClipKind>& kinds = {})
{
    Fixture& f = fixture();
    const QString only = qEnvironmentVariable("PELLORIN_BENCH_TERM");
    const bool perTerm = qEnvironmentVariableIsSet("PELLORIN_BENCH_PER_TERM");
    std::vector<double> samples;
    // Apart, searches of one word and of several: a small history has few matches of two words, too few
    // to fill a page, which a big history's fill, so that the two sizes' costs of them differ in kind.
    std::vector<double> oneWord;
    std::vector<double> severalWords;
    size_t next = 0;
    for (auto _ : state) {
        const QString& term = only.isEmpty() ? terms[next++ % terms.size()] : only;
        const auto start = Clock::now();
        const auto items = f.store->items(ClipQuery(term, kinds, limit));
        samples.push_back(msSince(start));
        (term.contains(u' ') ? severalWords : oneWord).push_back(samples.back());
        benchmark::DoNotOptimize(items);
        if (perTerm)
            std::fprintf(stderr, "%s\t%.2f ms\t%lld items\n", qPrintable(term), samples.back(),
                         static_cast<long long>(items.size()));
    }
    reportPercentiles(state, samples);
    reportPercentiles(state, oneWord, "one_word_");
    reportPercentiles(state, severalWords, "words_");
}

// 100 terms of 3+ characters: whole words, word pieces, two-word searches, misses.
const QStringList& longTerms()
{
    static const QStringList terms = [] {
        QStringList list;
        QRandomGenerator random(3);
        while (list.size() < 100) {
            const QString word = words()[random.bounded(int(words().size()))];
            if (word.size() < 3)
                continue;
            switch (list.size() % 4) {
            case 0:
                list.append(word);
                break;
            case 1:
                list.append(word.left(3));
                break;
            case 2:
                list.append(word + u' ' + words()[random.bounded(int(words().size()))]);
                break;
            default:
                list.append(word + QStringLiteral("zzq"));
                break;
            }
        }
        return list;
    }();
    return terms;
}

void BM_SearchLongTerms(benchmark::State& state)
{
    searchBenchmark(state, longTerms());
}
BENCHMARK(BM_SearchLongTerms)->Unit(benchmark::kMillisecond)->Iterations(300);

// The same at the page the history panel asks for.
void BM_SearchLongTermsPanelPage(benchmark::State& state)
{
    searchBenchmark(state, longTerms(), 300);
}
BENCHMARK(BM_SearchLongTermsPanelPage)->Unit(benchmark::kMillisecond)->Iterations(300);

const QStringList& shortTerms()
{
    static const QStringList terms = [] {
        QStringList list;
        QRandomGenerator random(5);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzёж#1");
        while (list.size() < 100) {
            QString term(letters[random.bounded(int(letters.size()))]);
            if (list.size() % 2)
                term += letters[random.bounded(int(letters.size()))];
            list.append(term);
        }
        return list;
    }();
    return terms;
}

void BM_SearchShortTerms(benchmark::State& state)
{
    searchBenchmark(state, shortTerms());
}
BENCHMARK(BM_SearchShortTerms)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SearchShortTermsPanelPage(benchmark::State& state)
{
    searchBenchmark(state, shortTerms(), 300);
}
BENCHMARK(BM_SearchShortTermsPanelPage)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same letters among colors only, one item in 25: most of the texts that hold a letter are of
// other kinds, so a page goes on below the first round's, again and again.
void BM_SearchShortTermsOfARareKind(benchmark::State& state)
{
    searchBenchmark(state, shortTerms(), 50, {ClipKind::color});
}
BENCHMARK(BM_SearchShortTermsOfARareKind)->Unit(benchmark::kMillisecond)->Iterations(200);

// Words among colors only: no color holds one, while most texts of other kinds hold some.
void BM_SearchLongTermsOfARareKind(benchmark::State& state)
{
    searchBenchmark(state, longTerms(), 50, {ClipKind::color});
}
BENCHMARK(BM_SearchLongTermsOfARareKind)->Unit(benchmark::kMillisecond)->Iterations(100);

// One and two letters that no generated clip holds: every text of the history is looked at.
void BM_SearchShortTermsNoMatch(benchmark::State& state)
{
    static const QStringList terms{QStringLiteral("ъ"),  QStringLiteral("ю"),  QStringLiteral("щ"),
                                   QStringLiteral("э"),  QStringLiteral("qz"), QStringLiteral("zx"),
                                   QStringLiteral("jq"), QStringLiteral("ж"),  QStringLiteral("ц"),
                                   QStringLiteral("§")};
    searchBenchmark(state, terms);
}
BENCHMARK(BM_SearchShortTermsNoMatch)->Unit(benchmark::kMillisecond)->Iterations(200);

// Letters that only the oldest texts hold, thousands of them in a big history (see farBackWords).
void BM_SearchShortTermsFarBack(benchmark::State& state)
{
    static const QStringList terms{QStringLiteral("λ"), QStringLiteral("γο"), QStringLiteral("λό"),
                                   QStringLiteral("ος"), QStringLiteral("ξ")};
    searchBenchmark(state, terms);
}
BENCHMARK(BM_SearchShortTermsFarBack)->Unit(benchmark::kMillisecond)->Iterations(100);

// The same script copied again lately, in a few of the newest texts: a page of its letters has those
// few soon and the rest far back. Three new texts are copied first, after the searches above ran.
void BM_SearchShortTermsSeldomAmongNewest(benchmark::State& state)
{
    Fixture& f = fixture();
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("λόγος ξ") + QChar(char16_t(0x3B1 + i)) +
                             QStringLiteral(" again #%1").arg(f.serial++);
        f.store->ingest(CapturedClip({flavor(PasteboardTypes::plainText, text.toUtf8())}, f.nextTime()),
                        false);
    }
    static const QStringList terms{QStringLiteral("ξ"), QStringLiteral("λ"), QStringLiteral("ος")};
    searchBenchmark(state, terms);
}
BENCHMARK(BM_SearchShortTermsSeldomAmongNewest)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_HistoryPage(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(f.store->items(ClipQuery(QString(), {}, 50)));
        samples.push_back(msSince(start));
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_HistoryPage)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// From the commit that makes an item the most recently used one to the delivery of the first page that
// shows it first, on a receiver thread with its own event loop.
void BM_ObserveCommitToDelivery(benchmark::State& state)
{
    Fixture& f = fixture();
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    thread.start();
    std::mutex mutex;
    std::condition_variable delivered;
    QUuid first;
    auto stream =
        f.store->itemsStream(ClipQuery(QString(), {}, 50), &receiver, [&](const QList<ClipItem>& items) {
            std::lock_guard lock(mutex);
            first = items.isEmpty() ? QUuid() : items.first().id;
            delivered.notify_all();
        });
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        const QUuid target = f.textItems[next++ % f.textItems.size()];
        const QDateTime when = f.nextTime();
        const auto start = Clock::now();
        ClipStoreTesting::writer(*f.store).write([&](Connection& db) {
            db.execute(
                QStringLiteral("UPDATE clip_item SET lastUsedAt = ?, useCount = useCount + 1 WHERE id = ?"),
                {when, target});
        });
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return first == target; });
        samples.push_back(msSince(start));
    }
    stream.reset();
    thread.quit();
    thread.wait();
    reportPercentiles(state, samples);
}
BENCHMARK(BM_ObserveCommitToDelivery)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// The structure check a store on disk runs when it opens, before anything is written: PRAGMA
// quick_check over the whole file (on a reader connection, with the file in the operating system's
// cache, as on a start soon after the last).
void BM_QuickCheck(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const QString answer = ClipStoreTesting::writer(*f.store).read([](Connection& db) {
            QString text;
            db.forEachRow(
                QStringLiteral("PRAGMA quick_check"), {}, [&](const Row& row) { text = row.text(0); },
                Connection::Caching::once);
            return text;
        });
        if (answer != QStringLiteral("ok"))
            state.SkipWithError("quick_check did not answer ok");
    }
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

// Last, because they add items (and full-text segments) to the fixture the reads are measured on.
void BM_IngestDistinctText(benchmark::State& state)
{
    Fixture& f = fixture();
    QRandomGenerator random(7);
    const qint64 pagesBefore = pagesWritten(*f.store);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        const QString text =
            sentence(random, random.bounded(3, 40)) + QStringLiteral(" new-%1").arg(f.serial++);
        benchmark::DoNotOptimize(f.store->ingest(
            CapturedClip({flavor(PasteboardTypes::plainText, text.toUtf8())}, f.nextTime()), false));
    }
    state.SetItemsProcessed(state.iterations());
    reportCpuRate(state, qint64(state.iterations()), processCpuSeconds() - cpuBefore);
    reportPagesPerClip(state, pagesWritten(*f.store) - pagesBefore, qint64(state.iterations()));
}
BENCHMARK(BM_IngestDistinctText)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// A burst: 1,000 distinct copies queued while the store was busy, stored by one call (one transaction,
// each clip its own result). Reported as clips per second.
void BM_IngestBurst(benchmark::State& state)
{
    Fixture& f = fixture();
    QRandomGenerator random(11);
    constexpr int burst = 1000;
    const qint64 pagesBefore = pagesWritten(*f.store);
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<ClipStore::QueuedClip> queued;
        queued.reserve(burst);
        for (int i = 0; i < burst; ++i) {
            const QString text =
                sentence(random, random.bounded(3, 40)) + QStringLiteral(" burst-%1").arg(f.serial++);
            queued.append(
                {CapturedClip({flavor(PasteboardTypes::plainText, text.toUtf8())}, f.nextTime()), false});
        }
        state.ResumeTiming();
        const double cpuBefore = processCpuSeconds();
        const auto results = f.store->ingest(queued);
        cpuSeconds += processCpuSeconds() - cpuBefore;
        benchmark::DoNotOptimize(results);
        state.PauseTiming();
        for (const auto& result : results) {
            if (result.error || !result.result)
                state.SkipWithError("a queued clip was not stored");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * burst);
    reportCpuRate(state, qint64(state.iterations()) * burst, cpuSeconds);
    reportPagesPerClip(state, pagesWritten(*f.store) - pagesBefore, qint64(state.iterations()) * burst);
}
BENCHMARK(BM_IngestBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_IngestDuplicateBump(benchmark::State& state)
{
    Fixture& f = fixture();
    const CapturedClip::Flavor same = flavor(PasteboardTypes::plainText, "the text everybody copies twice");
    f.store->ingest(CapturedClip({same}, f.nextTime()), false);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->ingest(CapturedClip({same}, f.nextTime()), false));
    state.SetItemsProcessed(state.iterations());
    reportCpuRate(state, qint64(state.iterations()), processCpuSeconds() - cpuBefore);
}
BENCHMARK(BM_IngestDuplicateBump)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto start = Clock::now();
    const Fixture& f = fixture();
    if (f.reused)
        std::fprintf(stderr, "fixture: kept store of %lld items opened in %.1f s\n",
                     static_cast<long long>(f.store->statistics().itemCount), msSince(start) / 1000.0);
    else
        std::fprintf(stderr, "fixture: %d items ingested in %.1f s\n", fixtureItems, msSince(start) / 1000.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtureSlot().reset();
    return 0;
}
