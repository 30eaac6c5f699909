#!/usr/bin/env bash
# The instructions each search runs, at each size of history: a figure that repeats from run to run where
# times on a shared machine can differ by half for the same search. Each term is searched 300 times in a
# row by the store benchmark under callgrind, which counts only inside the search loop; the kernel's part
# (reads from the page cache) is not counted.
#
# Usage: bench/search-instructions.sh [build folder, default build] [term ...]
# Without terms, a set of one- and two-word searches and a miss. The fixtures are those of scaling.sh
# (PELLORIN_SCALING_FIXTURES/<size>, default /tmp/pellorin-scaling), made by it; PELLORIN_SCALING_SIZES
# picks the sizes ("1000 1000000"), the first the base of the ratios. Runs up to one callgrind per core.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
storebench=$build/bench/ClipStoreBenchmark
sizes=${PELLORIN_SCALING_SIZES:-1000 1000000}
fixtures=${PELLORIN_SCALING_FIXTURES:-/tmp/pellorin-scaling}
[[ -x $storebench ]] || { echo "build $build first (with benchmarks)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 2; }
terms=("$@")
if [[ ${#terms[@]} -eq 0 ]]; then
    terms=("return something" "meeting school" "thing change" "something" "came" "end ёлка" "closezzq")
fi
for size in $sizes; do
    [[ -e $fixtures/$size/Pellorin.sqlite ]] || { echo "no fixture $fixtures/$size: run bench/scaling.sh first" >&2; exit 2; }
done

scratch=$(mktemp -d /tmp/pellorin-instructions.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# size<TAB>term<TAB>millions of instructions per search
count() {
    local size=$1 term=$2 out
    out=$(mktemp "$scratch/callgrind.XXXXXX")
    PELLORIN_BENCH_TERM=$term PELLORIN_BENCH_FIXTURE=$scratch/$size \
        valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='*searchBenchmark*' "$storebench" --benchmark_filter='BM_SearchLongTerms/' \
        >/dev/null 2>"$out.log"
    printf '%s\t%s\t%s\n' "$size" "$term" \
        "$(grep -oE 'Collected : [0-9]+' "$out.log" | awk '{ printf "%.2f", $3 / 300 / 1e6 }')"
}

parallel=$(nproc)
for size in $sizes; do
    # One copy per size, shared by every term's run: the searches write nothing, and the start's pass
    # writes nothing either on a fixture that scaling.sh kept, whose search index it merged already.
    cp -a "$fixtures/$size" "$scratch/$size"
    for term in "${terms[@]}"; do
        while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do wait -n; done
        count "$size" "$term" >>"$scratch/results.tsv" &
    done
done
wait

python3 - "$scratch/results.tsv" "$sizes" "${terms[@]}" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
sizes = sys.argv[2].split()
terms = sys.argv[3:]
value = {(size, term): figure for size, term, figure in rows}
header = ["search"] + [f"{int(s):,}" for s in sizes] + [f"{int(s):,} ÷ {int(sizes[0]):,}" for s in sizes[1:]]
print("| " + " | ".join(header) + " |")
print("|---" * len(header) + "|")
for term in terms:
    figures = [value.get((s, term), "") for s in sizes]
    ratios = []
    for f in figures[1:]:
        try:
            ratios.append(f"{float(f) / float(figures[0]):.2g}")
        except (ValueError, ZeroDivisionError):
            ratios.append("")
    print("| " + " | ".join([term] + figures + ratios) + " |")
print("\nmillions of instructions per search, counted by callgrind over 300 searches of each")
PY
