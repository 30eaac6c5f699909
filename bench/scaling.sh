#!/usr/bin/env bash
# How the history's costs grow with its size: the same figures at 1,000, 100,000 and 1,000,000 items, in one
# table, each with its ratio to the smallest size. Per size:
#   - the store benchmark (ClipStoreBenchmark): searches of short terms with no match, of short terms, of
#     letters held only far back, of long terms (pages of 50, and of 300 as the panel asks), single copies
#     and a burst of 1,000 copies, on a copy of the size's fixture (the copies add to what they run on);
#   - the database file's size per item, with its write-ahead log copied in;
#   - the panel benchmark (PanelBenchmark): opening the panel, and a keystroke of one or two letters to its
#     results applied;
#   - resting-cost.sh: launch to first copy stored, and the memory after 21 panel opens with typing and after
#     the idle spell that follows.
# Fixtures are made once per size by the store benchmark (in bursts) into PELLORIN_SCALING_FIXTURES/<size>
# (default /tmp/pellorin-scaling); keep that folder to skip making them again. A fixture of 1,000,000 items
# takes about 1.5 GB. A fixture is kept as it was made: one made by an older benchmark may lack texts that a
# newer figure looks for (the far-back letters), so remove the folder after changing what the fixture holds.
#
# Usage: bench/scaling.sh [build folder, default build]
# PELLORIN_SCALING_SIZES changes the sizes ("1000 100000 1000000"); the first is the base of the ratios.
# PELLORIN_SCALING_PARTS picks the parts to run ("store panel resting", all by default).
# The load of the machine is printed with each size: on a shared machine the ratios say more than the times.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
storebench=$build/bench/ClipStoreBenchmark
panelbench=$build/bench/PanelBenchmark
sizes=${PELLORIN_SCALING_SIZES:-1000 100000 1000000}
parts=${PELLORIN_SCALING_PARTS:-store panel resting}
fixtures=${PELLORIN_SCALING_FIXTURES:-/tmp/pellorin-scaling}
[[ -x $storebench ]] || { echo "build $build first (with benchmarks)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }

scratch=$(mktemp -d /tmp/pellorin-scaling-run.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$fixtures"
results=$scratch/results.tsv
: >"$results"

# figure<TAB>size<TAB>value (a number; several numbers joined by " / ")
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$results"; }

# Copies the write-ahead log into the file, as the last close of a store does.
settle() {
    python3 - "$1/Pellorin.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
db.close()
PY
}

for size in $sizes; do
    fixture=$fixtures/$size
    echo "== $size items (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
    if [[ ! -e $fixture/Pellorin.sqlite ]]; then
        start=$(date +%s%N)
        PELLORIN_BENCH_ITEMS=$size PELLORIN_BENCH_FIXTURE=$fixture "$storebench" \
            --benchmark_filter='^$' 2>&1 | grep -E '^fixture' >&2 || true
        record "fixture made, s" "$size" "$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')"
    fi
    settle "$fixture"
    record "disk per item, bytes" "$size" "$(python3 - "$fixture/Pellorin.sqlite" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
items = db.execute("SELECT count(*) FROM clip_item WHERE deletedAt IS NULL").fetchone()[0]
print(round(os.path.getsize(sys.argv[1]) / max(items, 1)))
PY
)"

    if [[ " $parts " == *" store "* ]]; then
        rm -rf "$scratch/store"
        cp -a "$fixture" "$scratch/store"
        PELLORIN_BENCH_FIXTURE=$scratch/store "$storebench" \
            --benchmark_filter='BM_SearchShortTermsNoMatch|BM_SearchShortTerms|BM_SearchLongTerms|BM_IngestDistinctText|BM_IngestBurst' \
            --benchmark_format=json 2>/dev/null >"$scratch/store.json"
        python3 - "$scratch/store.json" "$size" >>"$results" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
size = sys.argv[2]
def row(figure, value):
    print(f"{figure}\t{size}\t{value}")
row("store: short search, no match, p50 ms", runs["BM_SearchShortTermsNoMatch"]["p50_ms"])
row("store: short search, no match, p95 ms", runs["BM_SearchShortTermsNoMatch"]["p95_ms"])
row("store: short search p95 ms", runs["BM_SearchShortTerms"]["p95_ms"])
def quantiles(figure, benchmark, prefix=""):
    """A row of a benchmark's p50 / p95, where the run has it."""
    run = runs.get(benchmark, {})
    if prefix + "p95_ms" in run:
        row(figure, f'{run[prefix + "p50_ms"]} / {run[prefix + "p95_ms"]}')
# Letters that only the oldest tenth of a fixture holds: at 1,000 items five texts, a few thousand from
# 100,000 on, all far back.
quantiles("store: short search of letters held only far back, p50 / p95 ms", "BM_SearchShortTermsFarBack")
# The same letters once three of the newest texts hold them too (copied by the benchmark first).
quantiles("store: the same once three new texts hold them, p50 / p95 ms", "BM_SearchShortTermsSeldomAmongNewest")
# Short searches and words among colors only (one item in 25): a letter or word no color holds is looked
# for among every color.
quantiles("store: short search among colors only, p50 / p95 ms", "BM_SearchShortTermsOfARareKind")
quantiles("store: long search among colors only, p50 / p95 ms", "BM_SearchLongTermsOfARareKind")
quantiles("store: long search p50 / p95 ms", "BM_SearchLongTerms")
# The same searches apart, of one word and of two: at 1,000 items two words find too few matches to fill
# a page of 50, which from 100,000 items on they fill.
for prefix, name in (("one_word_", "one word"), ("words_", "two words")):
    quantiles(f"store: long search of {name}, p50 / p95 ms", "BM_SearchLongTerms", prefix)
quantiles("store: short search, panel's page of 300, p50 / p95 ms", "BM_SearchShortTermsPanelPage")
quantiles("store: long search, panel's page of 300, p50 / p95 ms", "BM_SearchLongTermsPanelPage")
row("store: burst of 1,000 copies, ms", runs["BM_IngestBurst"]["real_time"])
row("store: single-copy ingest, µs", runs["BM_IngestDistinctText"]["real_time"])
PY
        rm -rf "$scratch/store"
    fi

    if [[ " $parts " == *" panel "* && -x $panelbench ]]; then
        # On a copy, as the store's part: the panel's program writes into the history it runs on.
        rm -rf "$scratch/panel-store"
        cp -a "$fixture" "$scratch/panel-store"
        PELLORIN_BENCH_FIXTURE=$scratch/panel-store "$panelbench" \
            --benchmark_filter='BM_OpenPanel|BM_SearchKeystrokeShortTerm' \
            --benchmark_format=json 2>/dev/null >"$scratch/panel.json" || true
        python3 - "$scratch/panel.json" "$size" >>"$results" <<'PY' || true
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
size = sys.argv[2]
def row(figure, value):
    print(f"{figure}\t{size}\t{value}")
row("panel open p50 / p95 ms", f'{runs["BM_OpenPanel"]["p50_ms"]} / {runs["BM_OpenPanel"]["p95_ms"]}')
row("panel: short-term keystroke to results p95 ms", runs["BM_SearchKeystrokeShortTerm"]["p95_ms"])
PY
        rm -rf "$scratch/panel-store"
    fi

    if [[ " $parts " == *" resting "* ]]; then
        PELLORIN_IDLE_MINUTES=1 PELLORIN_BENCH_ITEMS=$size PELLORIN_BENCH_FIXTURE=$fixture \
            bash "$here/bench/resting-cost.sh" "$build" >"$scratch/resting.txt" 2>&1 || true
        python3 - "$scratch/resting.txt" "$size" >>"$results" <<'PY' || true
import re, sys
text = open(sys.argv[1]).read()
size = sys.argv[2]
def row(figure, value):
    print(f"{figure}\t{size}\t{value}")
m = re.search(r"first copy stored: (\d+) ms after launch", text)
if m:
    row("launch to first copy stored, ms", m.group(1))
m = re.search(r"after 21 panel opens[^:]*: RSS ([\d.]+) MiB, PSS ([\d.]+) MiB", text)
if m:
    row("RSS / PSS after 21 opens with typing, MiB", f"{m.group(1)} / {m.group(2)}")
idle = re.findall(r"memory: RSS ([\d.]+) MiB", text)
if idle:
    row("RSS after the idle spell that follows, MiB", idle[-1])
PY
    fi
done

python3 - "$results" "$sizes" <<'PY'
import sys
rows, order = {}, []
for line in open(sys.argv[1]):
    figure, size, value = line.rstrip("\n").split("\t")
    if figure not in rows:
        rows[figure] = {}
        order.append(figure)
    rows[figure][size] = value
sizes = sys.argv[2].split()
def numbers(value):
    return [float(v) for v in value.split(" / ")]
def show(value):
    return " / ".join(f"{v:.4g}" for v in numbers(value))
print("| figure | " + " | ".join(f"{int(s):,}" for s in sizes) + " | " +
      " | ".join(f"{int(s):,} ÷ {int(sizes[0]):,}" for s in sizes[1:]) + " |")
print("|---" * (1 + 2 * len(sizes) - 1) + "|")
for figure in order:
    values = rows[figure]
    cells = [show(values[s]) if s in values else "" for s in sizes]
    ratios = []
    base = values.get(sizes[0])
    for s in sizes[1:]:
        if base is None or s not in values:
            ratios.append("")
            continue
        pairs = zip(numbers(values[s]), numbers(base))
        ratios.append(" / ".join(f"{v / b:.2g}" if b else "" for v, b in pairs))
    print(f"| {figure} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")
PY
