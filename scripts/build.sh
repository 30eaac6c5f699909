#!/usr/bin/env bash
# Configures and builds Pellorin into ${BUILD_DIR:-build} (tests and benchmarks included unless the
# arguments switch them off). Extra arguments go to the CMake configure step; BUILD_TARGET names one target
# to build instead of everything (the program alone: BUILD_TARGET=pellorin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build_dir" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
