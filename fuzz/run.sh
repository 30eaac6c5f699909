#!/usr/bin/env bash
# Runs every fuzz target built by fuzz/build.sh for FUZZ_SECONDS (default 20) each, from its checked-in
# corpus (fuzz/corpus/<name without "Fuzzer">). The inputs it finds go to build-asan/corpus/, never into the
# sources. A crash, a broken invariant, a leak or an input that runs past 10 s fails the run; the input is
# kept as build-asan/artifacts/<target>/crash-... (or leak-, timeout-), and can be replayed with
#   build-asan/fuzz/<target> build-asan/artifacts/<target>/<file>
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${FUZZ_SECONDS:-20}"
shopt -s nullglob
targets=(build-asan/fuzz/*Fuzzer)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in build-asan/fuzz; run fuzz/build.sh first"; exit 1; }
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
failed=()
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  seeds="fuzz/corpus/${name%Fuzzer}"
  work="build-asan/corpus/$name"
  artifacts="build-asan/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  log="build-asan/artifacts/$name.log"
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${corpora[@]}" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name FAILED; input kept in $artifacts/, log in $log"
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$log" | tr '\n' ' '
    echo
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
