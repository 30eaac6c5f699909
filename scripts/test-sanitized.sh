#!/usr/bin/env bash
# Builds the unit, x11 and wayland test programs of the libraries and the application's unit and wayland
# suites with clang 16, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (scripts/configure-sanitized.sh) and runs them with CTest. The first use of freed memory, overflow,
# misaligned access or other undefined behaviour ends the test with a stack trace. Extra arguments go to CTest.
#
# The set is the code that takes bytes from outside the program: the platform layer (the X11 and Wayland
# clipboard readers and writers among it), clip analysis and thumbnails, the store, capture and paste, error
# reports, release notes and updates; and the application's own logic (panel, settings windows, services)
# over the fakes, with its Wayland suites on a headless compositor. Left out: the application's x11 and
# end-to-end suites and the settings UI kit's and the system kit's window tests (floating panel, monitors),
# which mostly wait on the window manager and would take the run past its time on two cores (test.sh runs
# them uninstrumented), and the shipped-program check, which needs the packaged application.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
programs=(
  PlatformTests PlatformX11Tests
  PellorinCoreTests PellorinStorageTests
  PellorinCaptureTests PellorinCaptureX11Tests PellorinPasteTests PellorinPasteX11Tests
  PellorinStackTests PellorinStackX11Tests
  VelmorDiagnosticsTests VelmorSystemTests VelmorChangelogTests VelmorUpdatesTests
  PlatformWaylandTests PellorinCaptureWaylandTests
  PellorinAppTests PellorinAppWaylandTests
)
bash scripts/configure-sanitized.sh
# The application's wayland suites start the program itself.
cmake --build build-asan --parallel "$(nproc)" --target "${programs[@]}" pellorin pellorin-test-reaper
# Leaks are not looked for: process-lifetime state (the error reporter's, which a test reset leaves alive on
# purpose, and Qt's) is reported at every exit, and a suppression broad enough to quiet it would hide real
# leaks too.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
symbolizer=/usr/lib/llvm-16/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
cd build-asan
# The programs not built above show up as "<program>_NOT_BUILT" tests without a label, which the label filter
# passes by. One built here earlier under a wider set would run as it was then: its test list goes.
for list in *_tests.cmake; do
  [ -e "$list" ] || continue
  program="${list%%\[*}"
  [[ " ${programs[*]} " == *" $program "* ]] || rm -f -- "$list"
done
# One test per core, as in scripts/test.sh: the instrumented x11 tests are the slowest to answer an outside
# program, and two per core left them less room than their deadlines allow.
# As in test.sh: nothing a test starts may outlive it, or the run.
./pellorin-test-reaper ctest --output-on-failure --no-tests=error --label-regex 'unit|x11|wayland' --exclude-regex '^PellorinLinksNoFakes$' \
  --parallel "$(nproc)" --timeout 900 "$@"
