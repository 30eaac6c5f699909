#include "PellorinCore/ContentHasher.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

using namespace Pellorin;

// Content hash of the largest payload the normaliser lets through (60 MiB).
static void BM_ContentHash60MiB(benchmark::State& state)
{
    const QByteArray payload(60 * 1024 * 1024, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentHasher::hash(ClipKind::text, payload));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * payload.size());
}
BENCHMARK(BM_ContentHash60MiB)->Unit(benchmark::kMillisecond);
