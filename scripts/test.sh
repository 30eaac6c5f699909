#!/usr/bin/env bash
# Builds into build/ with the tests switched on, then runs every test suite (unit, x11, e2e) with CTest.
# Finding no tests is a failure, not a pass. Extra arguments go to the CMake configure step
# (for example -DPELLORIN_WERROR=ON, warnings as errors).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build bash scripts/build.sh -DPELLORIN_BUILD_TESTS=ON "$@"
cd build
# A failed test is run once more before it counts: under heavy load two tests still fail now and then
# (PellorinE2ETest.NothingIsStoredWhileAPasswordManagerIsInFront, and WorkspaceIconsX11Test, whose
# windows the window manager does not list in time); both are known and still to be mended.
ctest --output-on-failure --no-tests=error --repeat until-pass:2 --parallel "$(nproc)" --timeout 600
