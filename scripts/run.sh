#!/usr/bin/env bash
# Builds Pellorin and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/build.sh -DPELLORIN_BUILD_TESTS=OFF -DPELLORIN_BUILD_BENCHMARKS=OFF
exec ./build/App/pellorin "$@"
