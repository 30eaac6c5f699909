#!/usr/bin/env bash
# Builds the unit and x11 test suites with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs them with CTest. The first use of freed memory, overflow, misaligned
# access or other undefined behaviour ends the test with a stack trace. Extra arguments go to CTest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Warnings stay warnings here: the instrumentation misleads gcc's flow analysis into false "may be used
# uninitialized" reports; the ordinary build is the one that keeps the tree warning-free.
BUILD_DIR=build-asan bash scripts/build.sh -DPELLORIN_BUILD_TESTS=ON -DPELLORIN_BUILD_BENCHMARKS=OFF \
  -DPELLORIN_SANITIZE=ON -DPELLORIN_WERROR=OFF
# Leaks are not looked for: process-lifetime state (the error reporter's, which a test reset leaves alive on
# purpose, and Qt's) is reported at every exit, and a suppression broad enough to quiet it would hide real
# leaks too.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd build-asan
ctest --output-on-failure --no-tests=error --label-regex 'unit|x11' --parallel "$(nproc)" --timeout 900 "$@"
