/*
 * Both benchmarks share one lazily built set of display, application, model and target window,
 * kept for the life of the process. A round stores its text first, then starts a timer, calls
 * paste and runs the Qt event loop until the target window shows the result. That time goes both
 * to the benchmark library as manual time and into a vector, from which the percentiles are
 * computed after the loop. Before the next round, the loop runs on until the paste service is
 * idle.
 */
#include "Composition/SystemEnvironment.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Services/PasteService.h"

#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TempXdgEnvironment.h"
#include "TestSupport/XvfbSession.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Pellorin;

// A paste as the user sees it: the application's root model on a private X display (Xvfb and openbox)
// pastes a stored item into a separate Qt window with a focused line edit. Measures the time from the
// paste call to the moment the window reports the text (the first keystroke's fixed 60 ms included),
// and for a text + image selection the time until the second paste has reached the window.
namespace {

struct Environment {
    PellorinTest::TempXdgEnvironment xdg;
    PellorinTest::XvfbSession display;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PellorinTest::PasteTargetWindow> target;
};

Environment* environment()
{
    // The lambda runs once, so a failed setup is remembered as null and both benchmarks are
    // skipped without a second attempt.
    static Environment* env = [] {
        auto* e = new Environment;
        if (!e->display.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(e->display.error()));
            return static_cast<Environment*>(nullptr);
        }
        // Both variables have to be settled before QApplication is constructed, because it chooses
        // its platform plugin then.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "PasteLatencyBenchmark";
        static char* argv[] = {name, nullptr};
        e->app = std::make_unique<QApplication>(argc, argv);
        AppModel::Environment modelEnvironment = SystemEnvironment::make().model;
        modelEnvironment.beep = [] {};
        e->model = std::make_unique<AppModel>(std::move(modelEnvironment));
        e->model->settings().setHasCompletedOnboarding(true);
        e->model->start();
        e->target = std::make_unique<PellorinTest::PasteTargetWindow>();
        if (!e->target->start())
            return static_cast<Environment*>(nullptr);
        return e;
    }();
    return env;
}

// Runs this thread's event loop until the condition holds, and returns false on timeout. The
// condition is tested first, so one that already holds returns true without handling events.
bool pump(const std::function<bool()>& until, int timeoutMs = 5000)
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

// A failed ingest or an item that can't be read back gives a default-constructed ClipItem.
ClipItem store(AppModel& model, const QString& type, const QByteArray& data)
{
    const auto result =
        model.store().ingest(CapturedClip({{type, data, 0}}, QDateTime::currentDateTimeUtc()), false);
    return result ? model.store().item(result->id).value_or(ClipItem{}) : ClipItem{};
}

QByteArray png()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes the nearest rank in a sorted copy, so the caller's samples keep their order. With 30
// samples, p = 0.95 gives 27.55 + 0.5, cut to index 28, the second slowest.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5))];
}

void summarize(benchmark::State& state, const char* what, const std::vector<double>& milliseconds)
{
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    std::printf("%s: %zu pastes, p50 %.1f ms, p95 %.1f ms\n", what, milliseconds.size(),
                percentile(milliseconds, 0.5), percentile(milliseconds, 0.95));
    std::fflush(stdout);
}

} // namespace

static void BM_PasteOneTextIntoWindow(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server with a paste target");
        return;
    }
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        // The number makes each round's text differ, so the previous round's text can't end the
        // wait. The opening bracket also keeps "[paste 1]" from matching the end of "[paste 11]".
        const QString text = QStringLiteral("[paste %1]").arg(++round);
        const ClipItem item = store(*env->model, PasteboardTypes::plainText, text.toUtf8());
        QElapsedTimer timer;
        timer.start();
        env->model->pasting().paste({item}, false);
        if (!pump([&] { return env->target->text().endsWith(text); })) {
            state.SkipWithError("the text never arrived");
            // SkipWithError doesn't leave the function; returning here also keeps a partial run
            // out of the summary.
            return;
        }
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // The library expects seconds: 72.5 ms is passed as 0.0725.
        state.SetIterationTime(elapsed / 1e3);
        latencies.push_back(elapsed);
        pump([&] { return !env->model->pasting().isPasting(); });
    }
    summarize(state, "paste call -> text in the window", latencies);
}
BENCHMARK(BM_PasteOneTextIntoWindow)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_PasteTextAndImageIntoWindow(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server with a paste target");
        return;
    }
    const ClipItem image = store(*env->model, PasteboardTypes::png, png());
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        const ClipItem text = store(*env->model, PasteboardTypes::plainText,
                                    QStringLiteral("[mixed %1]").arg(++round).toUtf8());
        // The wait is for two pastes beyond this count, so with 6 already recorded it ends at 8.
        const qsizetype before = env->target->pastes().size();
        QElapsedTimer timer;
        timer.start();
        env->model->pasting().paste({text, image}, false);
        if (!pump([&] { return env->target->pastes().size() >= before + 2; })) {
            state.SkipWithError("the second paste never arrived");
            return;
        }
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        latencies.push_back(elapsed);
        pump([&] { return !env->model->pasting().isPasting(); });
    }
    summarize(state, "paste call -> second of two pastes in the window", latencies);
}
// With ten samples the p95 index is 8.55 + 0.5, cut to 9, so that figure is the slowest round.
BENCHMARK(BM_PasteTextAndImageIntoWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
