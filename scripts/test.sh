#!/usr/bin/env bash
# Builds into build/ with the tests switched on, then runs every test suite (unit, x11, e2e) with CTest.
# Finding no tests is a failure, not a pass. Extra arguments go to the CMake configure step
# (for example -DPELLORIN_WERROR=ON, warnings as errors).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build bash scripts/build.sh -DPELLORIN_BUILD_TESTS=ON "$@"
cd build
# One test per core. Two per core took the two-core run's tests from ten minutes to six, since the x11, wayland
# and end-to-end tests mostly wait on windows and outside programs; but those waits are on programs that then
# share the cores too, and under load a Wayland capture test lost its copy's text.
# Each test runs under pellorin-test-reaper, which stops what the test left running and fails it; the whole run
# does too, so a process that escaped a test (its reaper killed by a timeout) is named and fails the command.
./pellorin-test-reaper ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 600
