/*
 * Measures how quickly clipboard copies made by another process reach the monitor. A second thread
 * runs wl-copy and stamps the moment each process has ended, while the calling thread pumps Qt
 * events and stamps each clip when the monitor reports it. Both tables are keyed by the copied
 * text, which is unique within a run, so they can be matched once the copier has been joined. Both
 * stamps come from the same steady clock, so they can be subtracted. The compositor, application
 * and connection are built on first use and shared by later calls.
 */
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "TestSupport/SwaySession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

using namespace Pellorin;

// Rapid copies on Wayland: wl-copy takes the clipboard 200 times in a row, one copy every `spacing` ms,
// under a private headless sway with no X server; the monitor runs as in the application. Reports how many
// were captured and the copy -> captured-clip latency (p50, p95), a copy counting as made once wl-copy
// has handed it to the compositor.
namespace {

constexpr int copies = 200;

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The order of the members matters: they are destroyed from last to first, so the workspace and
// the pasteboard go before the connection and the application, and the compositor goes last.
struct Environment {
    PellorinTest::SwaySession sway;
    std::unique_ptr<QApplication> app;
    std::shared_ptr<Platform::WaylandConnection> connection;
    std::unique_ptr<Platform::WaylandPasteboard> pasteboard;
    std::unique_ptr<Platform::WaylandWorkspace> workspace;
};

Environment* environment()
{
    // Kept until the program ends, whose exit then stops the compositor (a leaked sway would outlive us).
    static std::unique_ptr<Environment> env = [] {
        auto e = std::make_unique<Environment>();
        // A failed start leaves a null environment in the static, so later calls get null again
        // instead of another attempt.
        if (!e->sway.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(e->sway.error()));
            return std::unique_ptr<Environment>();
        }
        // Both variables must be set before QApplication is built, because Qt chooses its platform
        // plugin there; the wl-copy processes inherit them as well.
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps referring to argc and argv for as long as it lives, so they are
        // static and not locals of this lambda.
        static int argc = 1;
        static char name[] = "WaylandCaptureLatencyBenchmark";
        static char* argv[] = {name, nullptr};
        e->app = std::make_unique<QApplication>(argc, argv);
        e->connection = std::make_shared<Platform::WaylandConnection>();
        e->pasteboard = std::make_unique<Platform::WaylandPasteboard>(e->connection);
        e->workspace = std::make_unique<Platform::WaylandWorkspace>(e->connection, nullptr);
        return e->pasteboard->isConnected() ? std::move(e) : std::unique_ptr<Environment>();
    }();
    return env.get();
}

// Picks the value at the nearest rank, without interpolating; the vector is taken by value because
// sorting reorders it. For 200 values and p = 0.95 the index is 0.95 * 199 + 0.5 = 189.55, cut to
// 189; for p = 0.50 it is 100.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

static void BM_WaylandCaptureRapidCopies(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private headless sway");
        return;
    }
    const int spacingMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared before the monitor, so that it outlives the monitor and the lambda that writes
        // to it.
        QHash<QByteArray, long long> capturedAt;
        PasteboardMonitor monitor(*env->pasteboard, *env->workspace);
        QObject::connect(&monitor, &PasteboardMonitor::captured, [&](const CapturedClip& clip) {
            const QByteArray text = clip.data(PasteboardTypes::plainText).value_or(QByteArray());
            // The first report of a text counts; a later report of the same text must not lengthen
            // its latency.
            if (!capturedAt.contains(text))
                capturedAt.insert(text, steadyNanoseconds());
        });
        monitor.start(PasteboardMonitor::defaultInterval);

        std::mutex mutex;
        QHash<QByteArray, long long> copiedAt;
        std::atomic<bool> done{false};
        std::thread copier([&] {
            for (int i = 0; i < copies; ++i) {
                // The deadline is taken before wl-copy starts, so the spacing runs from start to
                // start. With 20 ms, a copy that took 5 ms is followed by a 15 ms sleep, and one
                // that took 30 ms by the next copy at once.
                const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(spacingMs);
                const QByteArray text = "copy " + QByteArray::number(i);
                QProcess copy;
                copy.start(QStringLiteral("wl-copy"), {QString::fromUtf8(text)});
                // Waiting this way needs no event loop, which this plain thread does not have.
                copy.waitForFinished(5000);
                {
                    std::lock_guard lock(mutex);
                    copiedAt.insert(text, steadyNanoseconds());
                }
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        // The normal end needs the copier finished, the monitor up to date and 200 texts seen; 60
        // seconds is the upper limit for the wait.
        while ((!done || !monitor.isUpToDate() || capturedAt.size() < copies) && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // When copies were missed the count may never reach 200, so the wait also ends once
            // this time has passed: 2000 + 200 * 20 * 3 = 14000 ms at 20 ms spacing.
            if (done && monitor.isUpToDate() && timer.elapsed() > 2000 + copies * spacingMs * 3)
                break;
        }
        // The join must come before copiedAt is read below without the lock, and before the thread
        // object is destroyed, which would end the program if it were still joinable.
        copier.join();

        std::vector<double> latencies;
        for (auto it = copiedAt.constBegin(); it != copiedAt.constEnd(); ++it) {
            const auto found = capturedAt.constFind(it.key());
            // The monitor can see a copy before wl-copy has exited and been stamped; such a
            // negative difference counts as 0. Dividing by 1e6 turns nanoseconds into
            // milliseconds.
            if (found != capturedAt.constEnd())
                latencies.push_back(std::max(0.0, static_cast<double>(*found - it.value()) / 1e6));
        }
        state.counters["copies"] = copies;
        state.counters["captured"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        std::printf("spacing %d ms: captured %zu/%d, latency p50 %.2f ms, p95 %.2f ms\n", spacingMs,
                    latencies.size(), copies, percentile(latencies, 0.50), percentile(latencies, 0.95));
        std::fflush(stdout);
    }
}
// The argument is the spacing in ms. One iteration is already a full run of 200 copies, at least 4
// seconds long, and real time is used because the work happens in other threads and processes.
BENCHMARK(BM_WaylandCaptureRapidCopies)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
