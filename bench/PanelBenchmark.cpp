// The history panel over a 100,000-item store on disk, in the application's root model on a private X
// display (Xvfb and openbox): opening it (shortcut handler to the panel mapped with the first page applied
// and painted), a keystroke in the search field to its results applied (the search delay left out), and
// applying a changed page of 300 items to the view model and the view. The opening benchmark also reports
// the process's resident memory with the panel opened over the whole history.
//
// PELLORIN_BENCH_FIXTURE names a folder that keeps the generated store between runs (shared with the
// store's own benchmark); PELLORIN_BENCH_ITEMS makes it smaller for a quick look.
#include "Composition/SystemEnvironment.h"
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "Panel/PanelController.h"
#include "Panel/PanelViewModel.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorSystem/FloatingPanel.h"

#include "TestSupport/TempXdgEnvironment.h"
#include "TestSupport/XvfbSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Pellorin;
using Clock = std::chrono::steady_clock;

namespace {

const int fixtureItems = qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS") > 0
                             ? qEnvironmentVariableIntValue("PELLORIN_BENCH_ITEMS")
                             : 100000;

const QStringList& words()
{
    static const QStringList list =
        QStringLiteral("the of and to in is you that it he was for on are as with his they at be this have "
                       "from or one had by word but not what all were we when your can said there use an "
                       "each which she do how their if will up other about out many then them these so some "
                       "invoice meeting password address Berlin Moscow привет работа документ встреча счёт")
            .split(u' ');
    return list;
}

struct Environment {
    PellorinTest::TempXdgEnvironment xdg;
    PellorinTest::XvfbSession display;
    QTemporaryDir dir;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Pellorin::AppShell> shell;
    int serial = 0;
};

QString fixtureFolder(Environment& e)
{
    const QString kept = qEnvironmentVariable("PELLORIN_BENCH_FIXTURE");
    return kept.isEmpty() ? e.dir.filePath(QStringLiteral("Pellorin")) : kept;
}

void buildFixture(const QString& folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/Pellorin.sqlite")))
        return;
    auto store = ClipStore::open(folder, QStringLiteral("bench"));
    QRandomGenerator random(42);
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int serial = 0; serial < fixtureItems; ++serial) {
        QStringList parts;
        const int length = random.bounded(100) < 90 ? random.bounded(3, 40) : random.bounded(40, 400);
        for (int i = 0; i < length; ++i)
            parts << words()[random.bounded(int(words().size()))];
        const QByteArray text = (parts.join(u' ') + QStringLiteral(" #%1").arg(serial)).toUtf8();
        clock = clock.addMSecs(1000);
        store->ingest(CapturedClip({{PasteboardTypes::plainText, text, 0}}, clock), false);
    }
}

// Let go of at the end (see main): the model closes its store then, which copies the log into the file.
std::unique_ptr<Environment>& environmentSlot()
{
    static std::unique_ptr<Environment> slot;
    return slot;
}

Environment* environment()
{
    static Environment* env = [] {
        environmentSlot() = std::make_unique<Environment>();
        Environment* e = environmentSlot().get();
        if (!e->display.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(e->display.error()));
            return static_cast<Environment*>(nullptr);
        }
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "PanelBenchmark";
        static char* argv[] = {name, nullptr};
        e->app = std::make_unique<QApplication>(argc, argv);
        const QString folder = fixtureFolder(*e);
        buildFixture(folder);
        {
            // No retention limit: the generated history is old and large, and the start's maintenance would
            // otherwise delete nearly all of it while the figures are taken. Written before the model is
            // made: each limit set on a running model applies at once, with the others as they still are.
            AppSettings settings;
            settings.setRetention(RetentionPeriod::forever_);
            settings.setMaxItems(0);
            settings.setMaxStorageMB(0);
        }
        Pellorin::ProgramParts parts = SystemEnvironment::make();
        AppModel::Environment& modelEnvironment = parts.model;
        modelEnvironment.dataDirectory = folder;
        modelEnvironment.beep = [] {};
        e->model = std::make_unique<AppModel>(std::move(modelEnvironment));
        e->shell = std::make_unique<Pellorin::AppShell>(*e->model, std::move(parts.desktop));
        e->model->settings().setHasCompletedOnboarding(true);
        e->model->start();
        return e;
    }();
    return env;
}

bool pump(const std::function<bool()>& until, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!until()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void reportPercentiles(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double p) {
        return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = samples.back();
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Shortcut handler to the panel mapped, with a fresh first page (a new copy at its front) applied and
// painted.
void BM_OpenPanel(benchmark::State& state)
{
    Environment* e = environment();
    if (!e) {
        state.SkipWithError("no X display");
        return;
    }
    AppModel& model = *e->model;
    PanelController& panel = e->shell->panel();
    std::vector<double> samples;
    for (auto _ : state) {
        const QByteArray text = "fresh copy " + QByteArray::number(++e->serial);
        model.store().ingest(
            CapturedClip({{PasteboardTypes::plainText, text, 0}}, QDateTime::currentDateTimeUtc()), false);
        bool applied = false;
        const auto connection =
            QObject::connect(&panel.viewModel(), &PanelViewModel::itemsChanged, [&] { applied = true; });
        const auto start = Clock::now();
        e->shell->togglePanel();
        const bool ok = pump([&] {
            QWindow* window = panel.panel().windowHandle();
            return applied && window && window->isExposed();
        });
        if (panel.content())
            panel.content()->repaint();
        const double elapsed = millisecondsSince(start);
        QObject::disconnect(connection);
        if (!ok) {
            state.SkipWithError("the panel did not open");
            return;
        }
        state.SetIterationTime(elapsed / 1000.0);
        samples.push_back(elapsed);
        if (panel.viewModel().items().isEmpty() ||
            panel.viewModel().items().first().previewText != QString::fromUtf8(text)) {
            state.SkipWithError("the first page misses the new copy");
            return;
        }
        state.counters["rss_mb"] = residentMegabytes();
        e->shell->hidePanel();
        pump([&] { return !panel.panel().isVisible(); });
    }
    reportPercentiles(state, samples);
}

// A keystroke's new results applied, the search delay left out: between samples the search goes to a
// term that matches nothing, so every sample delivers a changed result (terms all match something).
void runSearch(benchmark::State& state, const QStringList& terms)
{
    Environment* e = environment();
    if (!e) {
        state.SkipWithError("no X display");
        return;
    }
    PanelController& panel = e->shell->panel();
    PanelViewModel& viewModel = panel.viewModel();
    if (!panel.isVisible())
        e->shell->showPanel();
    int applied = 0;
    const auto connection =
        QObject::connect(&viewModel, &PanelViewModel::selectionChanged, [&] { ++applied; });
    std::vector<double> samples;
    int index = 0;
    for (auto _ : state) {
        viewModel.setSearchText(QStringLiteral("qqqqqqqq"));
        viewModel.searchNow();
        pump([&] { return viewModel.items().isEmpty(); });
        pump([] { return false; }, 5);

        viewModel.setSearchText(terms[index++ % terms.size()]);
        const int before = applied;
        const auto start = Clock::now();
        viewModel.searchNow();
        const bool ok = pump([&] { return applied > before; });
        const double elapsed = millisecondsSince(start);
        if (!ok) {
            state.SkipWithError("no results arrived");
            break;
        }
        state.SetIterationTime(elapsed / 1000.0);
        samples.push_back(elapsed);
    }
    QObject::disconnect(connection);
    viewModel.setSearchText(QString());
    reportPercentiles(state, samples);
}

void BM_SearchKeystrokeLongTerm(benchmark::State& state)
{
    runSearch(state, {QStringLiteral("mee"), QStringLiteral("invoice"), QStringLiteral("ber"),
                      QStringLiteral("word but"), QStringLiteral("привет"), QStringLiteral("#4242"),
                      QStringLiteral("pass"), QStringLiteral("abo")});
}

void BM_SearchKeystrokeShortTerm(benchmark::State& state)
{
    runSearch(state, {QStringLiteral("a"), QStringLiteral("th"), QStringLiteral("e"), QStringLiteral("in"),
                      QStringLiteral("x"), QStringLiteral("ü"), QStringLiteral("#9"), QStringLiteral("ра")});
}

// A changed page of 300 (one new item at the front) applied to the view model and its view.
void BM_ApplyChangedPage(benchmark::State& state)
{
    Environment* e = environment();
    if (!e) {
        state.SkipWithError("no X display");
        return;
    }
    PanelController& panel = e->shell->panel();
    if (!panel.isVisible())
        e->shell->showPanel();
    PanelViewModel& viewModel = panel.viewModel();
    const QList<ClipItem> page = e->model->store().items(ClipQuery(QString(), {}, 301));
    const QList<ClipItem> older = page.mid(1, 300);
    const QList<ClipItem> newer = page.mid(0, 300);
    viewModel.apply(older);
    bool flip = false;
    std::vector<double> samples;
    for (auto _ : state) {
        flip = !flip;
        const auto start = Clock::now();
        viewModel.apply(flip ? newer : older);
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        samples.push_back(elapsed);
    }
    reportPercentiles(state, samples);
}

} // namespace

BENCHMARK(BM_OpenPanel)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeLongTerm)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeShortTerm)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyChangedPage)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the statics go: a store left open keeps its log beside a kept fixture, tens of megabytes of
    // it after a few runs over a big history.
    environmentSlot().reset();
    return 0;
}
