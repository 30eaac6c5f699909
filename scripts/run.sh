#!/usr/bin/env bash
# Builds what the program needs into build/ and starts it. It is the tree scripts/test.sh builds too, set up
# the same way, so running the two in either order compiles each source once.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build BUILD_TARGET=pellorin bash scripts/build.sh
exec ./build/App/pellorin "$@"
