#!/usr/bin/env bash
# Configures build-asan/, the one tree built with AddressSanitizer and UndefinedBehaviorSanitizer: the
# sanitized test programs (scripts/test-sanitized.sh) and the fuzz targets (fuzz/build.sh) link the same
# instrumented libraries, so they are compiled once for both.
# clang 16 is wanted: libFuzzer comes with clang, and older releases lack std::source_location, which the
# diagnostics library uses.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
compiler=clang++-16
command -v "$compiler" >/dev/null ||
  { echo "sanitized tree: $compiler is missing (Debian packages clang-16, libclang-rt-16-dev)"; exit 1; }
# A tree configured earlier with another compiler (gcc, before the fuzz targets joined it) is started afresh:
# CMake cannot switch compilers in place.
if [ -f build-asan/CMakeCache.txt ] &&
    ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$compiler\$" build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
# Warnings stay warnings here: the instrumentation misleads the compiler's flow analysis into false reports;
# the ordinary build is the one that keeps the tree warning-free. The precompiled headers are left out: clang
# takes one only with the very flags it was made with, and the fuzzed libraries differ from the rest.
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_C_COMPILER="${compiler/++/}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DPELLORIN_BUILD_TESTS=ON \
  -DPELLORIN_BUILD_BENCHMARKS=OFF -DPELLORIN_SANITIZE=ON -DPELLORIN_FUZZ=ON -DPELLORIN_WERROR=OFF >/dev/null
