#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/X11/Workspace/X11Workspace.h"
#include "TestSupport/ChildLifetime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Pellorin;

// Rapid copies: an outside program owns the clipboard 200 times in a row, each copy kept at least the
// spacing; the monitor runs as in the application (0.3 s timer plus an immediate poll per owner change).
// Reports how many distinct contents were captured, the copy -> captured-clip latency (p50, p95) and the
// shortest gap between two copies as they were made.
namespace {

constexpr int copies = 200;

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A private X server for the run, so no desktop's clipboard is touched.
class PrivateDisplay {
public:
    bool start()
    {
        // The environment is never destroyed (Qt's objects must outlive the benchmarks): the server ends
        // with this process instead.
        PellorinTest::endWithParent(m_xvfb);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x800x24")});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(5000))
            return false;
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        while (!number.contains('\n') && timer.elapsed() < 10000) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        qputenv("DISPLAY", ":" + number.trimmed());
        return true;
    }
    ~PrivateDisplay()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(3000);
    }

private:
    QProcess m_xvfb;
};

struct Environment {
    PrivateDisplay display;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Platform::X11Pasteboard> pasteboard;
    std::unique_ptr<Platform::X11Workspace> workspace;
};

Environment* environment()
{
    static Environment* env = [] {
        auto* e = new Environment;
        if (!e->display.start())
            return static_cast<Environment*>(nullptr);
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "CaptureLatencyBenchmark";
        static char* argv[] = {name, nullptr};
        e->app = std::make_unique<QApplication>(argc, argv);
        e->pasteboard = std::make_unique<Platform::X11Pasteboard>();
        e->workspace =
            std::make_unique<Platform::X11Workspace>(QString(), QDBusConnection(QStringLiteral("none")));
        return e;
    }();
    return env;
}

void pump(const std::function<bool()>& until, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!until() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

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

static void BM_CaptureRapidCopies(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    const int spacingMs = static_cast<int>(state.range(0));
    const QString owner =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../pellorin-clipboard-owner"));

    for (auto _ : state) {
        QHash<QByteArray, long long> capturedAt;
        PasteboardMonitor monitor(*env->pasteboard, *env->workspace);
        QObject::connect(&monitor, &PasteboardMonitor::captured, [&](const CapturedClip& clip) {
            const QByteArray text = clip.data(PasteboardTypes::plainText).value_or(QByteArray());
            if (!capturedAt.contains(text))
                capturedAt.insert(text, steadyNanoseconds());
        });
        monitor.start(PasteboardMonitor::defaultInterval);

        QProcess process;
        process.start(owner, {QStringLiteral("--repeat"), QString::number(copies),
                              QStringLiteral("--interval-ms"), QString::number(spacingMs)});
        QByteArray output;
        const auto readOutput = [&] {
            output += process.readAllStandardOutput();
            return output;
        };
        pump([&] { return readOutput().contains("ready\n"); }, 10000);
        process.write("go\n");
        pump([&] { return readOutput().contains("done\n"); }, 60000);
        pump([&] { return monitor.isUpToDate() && capturedAt.size() >= copies; }, 2000);
        process.kill();
        process.waitForFinished(2000);

        std::vector<double> latencies;
        long long previousOwned = 0;
        double shortestGapMs = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || parts[0] != "owned")
                continue;
            const long long owned = parts[2].toLongLong();
            if (previousOwned != 0) {
                const double gapMs = static_cast<double>(owned - previousOwned) / 1e6;
                shortestGapMs = shortestGapMs == 0 ? gapMs : std::min(shortestGapMs, gapMs);
            }
            previousOwned = owned;
            const auto found = capturedAt.constFind("copy " + parts[1]);
            if (found != capturedAt.constEnd())
                latencies.push_back(static_cast<double>(*found - parts[2].toLongLong()) / 1e6);
        }
        state.counters["copies"] = copies;
        state.counters["captured"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        state.counters["shortest_gap_ms"] = shortestGapMs;
        std::printf(
            "spacing %d ms: captured %zu/%d, latency p50 %.2f ms, p95 %.2f ms (shortest gap %.2f ms)\n",
            spacingMs, latencies.size(), copies, percentile(latencies, 0.50), percentile(latencies, 0.95),
            shortestGapMs);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_CaptureRapidCopies)
    ->Arg(20)
    ->Arg(10)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
