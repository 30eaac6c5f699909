#!/usr/bin/env bash
# Builds into build/ with the tests switched on, then runs every test suite (unit, x11, e2e) with CTest.
# Finding no tests is a failure, not a pass. Extra arguments go to the CMake configure step
# (for example -DPELLORIN_WERROR=ON, warnings as errors).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build bash scripts/build.sh -DPELLORIN_BUILD_TESTS=ON "$@"
cd build
# Most x11, wayland and end-to-end tests spend their time waiting on windows and outside programs (on two cores
# the cores sat idle half of the time with one test per core), so twice as many run at once as there are cores.
ctest --output-on-failure --no-tests=error --parallel "$((2 * $(nproc)))" --timeout 600
