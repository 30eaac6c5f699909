#include "PellorinCore/OrderedSelection.h"

#include <QList>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace Pellorin;

namespace {

QList<QUuid> makeIds(qsizetype count)
{
    QList<QUuid> ids;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        ids.append(QUuid::createUuid());
    return ids;
}

} // namespace

// Shift-extension from the first to the last of N shown items, then back to the first, which drops
// the whole previous range again: both must stay linear in N.
static void BM_ExtendOverShownItems(benchmark::State& state)
{
    const QList<QUuid> order = makeIds(state.range(0));
    for (auto _ : state) {
        OrderedSelection<QUuid> selection;
        selection.select(order.first());
        selection.extend(order.last(), order);
        selection.extend(order[order.size() / 2], order);
        benchmark::DoNotOptimize(selection.ids().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtendOverShownItems)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// After a select-all of N items the shown list changes and half of them vanish.
static void BM_RetainAfterSelectAll(benchmark::State& state)
{
    const QList<QUuid> order = makeIds(state.range(0));
    QList<QUuid> half;
    for (qsizetype i = 0; i < order.size(); i += 2)
        half.append(order[i]);
    for (auto _ : state) {
        OrderedSelection<QUuid> selection;
        selection.selectAll(order);
        selection.retain(half);
        benchmark::DoNotOptimize(selection.ids().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RetainAfterSelectAll)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
