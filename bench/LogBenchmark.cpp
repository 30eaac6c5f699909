#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/LogFile.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Velmor;

namespace {

// The log must never write into the real home: every folder it may choose lies in a temporary one.
const QTemporaryDir& scratch()
{
    static const QTemporaryDir dir = [] {
        QTemporaryDir created;
        qputenv("XDG_STATE_HOME", QFile::encodeName(created.path()));
        qputenv("TMPDIR", QFile::encodeName(created.path()));
        return created;
    }();
    return dir;
}

const QByteArray line = QByteArray("2025-01-02T03:04:05.678Z [INFO] ") + QByteArray(68, 'x') + '\n';

} // namespace

// What a caller pays for one line: breadcrumb check, timestamp, queue hand-over, system-log entry.
static void BM_LogInfoOnTheCaller(benchmark::State& state)
{
    scratch();
    const QString message =
        QStringLiteral("Captured 3 flavors: public.utf8-plain-text, public.html, public.rtf");
    int sinceFlush = 0;
    for (auto _ : state) {
        Log::info(message);
        if (++sinceFlush == 10'000) {
            state.PauseTiming();
            Log::flush();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    Log::flush();
}
BENCHMARK(BM_LogInfoOnTheCaller);

// The queue's work for one line: attribute read, open, append, close.
static void BM_LogFileAppend(benchmark::State& state)
{
    QTemporaryDir dir(scratch().path() + QStringLiteral("/append-XXXXXX"));
    LogFile file(dir.path(), QStringLiteral("bench"));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.append(line));
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
}
BENCHMARK(BM_LogFileAppend);

// A report's attachment from a full log file (just under the rotation size).
static void BM_TailOfAFullLog(benchmark::State& state)
{
    QTemporaryDir dir(scratch().path() + QStringLiteral("/tail-XXXXXX"));
    LogFile file(dir.path(), QStringLiteral("bench"));
    QByteArray content;
    while (content.size() + line.size() <= LogFile::maxBytes)
        content += line;
    file.append(content);
    for (auto _ : state)
        benchmark::DoNotOptimize(Log::tail(file.path(), 300, 96'000));
}
BENCHMARK(BM_TailOfAFullLog)->Unit(benchmark::kMicrosecond);
