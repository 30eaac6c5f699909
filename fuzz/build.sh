#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (they are run by hand, never in CI):
#   build-fuzz/ClipAnalysisFuzzer -max_total_time=300 fuzz/corpus/ClipAnalysis
# clang 16 is wanted: older releases lack std::source_location, which the diagnostics library uses.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
compiler=clang++-16
command -v "$compiler" >/dev/null || { echo "fuzz: $compiler is missing (Debian packages clang-16, libclang-rt-16-dev)"; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLORIN_FUZZ=ON -DPELLORIN_BUILD_TESTS=OFF -DPELLORIN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets
