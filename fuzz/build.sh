#!/usr/bin/env bash
# Builds the libFuzzer targets (the code that reads outside bytes: clip analysis, thumbnails, release
# notes, the update feed, what an X11 clipboard owner offers) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in the sanitized tree, build-asan/ (the libraries there serve the sanitized
# tests too). fuzz/run.sh runs them; run one longer by hand, for example:
#   build-asan/fuzz/ChangelogFuzzer -max_total_time=300 fuzz/corpus/Changelog
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/configure-sanitized.sh
cmake --build build-asan --parallel "$(nproc)" --target fuzz_targets
