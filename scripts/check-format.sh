#!/usr/bin/env bash
# Fails, naming the lines, when a tracked C++ file is off the committed .clang-format. Format one with
# clang-format -i <file>.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every tracked C++ file follows .clang-format"
