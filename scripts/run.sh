#!/usr/bin/env bash
# Builds Pellorin (without tests or benchmarks) into build-run/ and starts it. The test build lives in
# build/, so the two scripts can run in any order on one clone.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build-run bash scripts/build.sh -DPELLORIN_BUILD_TESTS=OFF -DPELLORIN_BUILD_BENCHMARKS=OFF
exec ./build-run/App/pellorin "$@"
