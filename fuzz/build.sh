#!/usr/bin/env bash
# Builds the libFuzzer targets (the code that reads outside bytes: clip analysis, thumbnails, release
# notes, the update feed, what an X11 clipboard owner offers) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/. fuzz/run.sh runs them; run one longer by hand, for example:
#   build-fuzz/fuzz/ChangelogFuzzer -max_total_time=300 fuzz/corpus/Changelog
# clang 16 is wanted: older releases lack std::source_location, which the diagnostics library uses.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
compiler=clang++-16
command -v "$compiler" >/dev/null || { echo "fuzz: $compiler is missing (Debian packages clang-16, libclang-rt-16-dev)"; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DPELLORIN_FUZZ=ON -DPELLORIN_BUILD_TESTS=OFF -DPELLORIN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_targets
