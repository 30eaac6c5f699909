#!/usr/bin/env bash
# The program's cost at rest, measured on the real binary under a private Xvfb with a fresh profile:
#   - per minute, over three minutes: CPU time and voluntary context switches of all its threads, once idle
#     after start and once after the panel was opened and closed 20 times (4 letters typed each time);
#   - RSS, PSS and USS after start, after one panel open, after the 20 opens and after each idle spell;
#   - the store benchmark's short-term search that matches nothing.
# The history holds PELLORIN_BENCH_ITEMS items (100,000 by default), generated once by the store benchmark
# into PELLORIN_BENCH_FIXTURE (a temporary folder unless given; keep one to skip making it again).
#
# Usage: bench/resting-cost.sh [build folder, default build]
# PELLORIN_IDLE_MINUTES changes the length of each idle spell (3).
# Thread counts are sampled at each minute's ends: a thread that starts and ends within a minute is missed
# (the process's CPU time includes it; its context switches are lost).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
pellorin=$build/App/pellorin
storebench=$build/bench/ClipStoreBenchmark
minutes=${PELLORIN_IDLE_MINUTES:-3}
items=${PELLORIN_BENCH_ITEMS:-100000}
for tool in Xvfb openbox xdotool xclip xwininfo dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[[ -x $pellorin && -x $storebench ]] || { echo "build $build first (with benchmarks)" >&2; exit 2; }
# The start line exactly as this build logs it (with or without a commit, as it was built).
start_line=$(sed -n 's/.*startLine = "\(.*\)";$/\1/p' "$build/generated/BuildInfo.h")
[[ -n $start_line ]] || { echo "no start line in $build/generated/BuildInfo.h" >&2; exit 2; }

root=$(mktemp -d /tmp/pellorin-resting.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

fixture=${PELLORIN_BENCH_FIXTURE:-$root/fixture}
echo "== store: short-term search with no match at $items items (fixture $fixture)"
PELLORIN_BENCH_ITEMS=$items PELLORIN_BENCH_FIXTURE=$fixture "$storebench" \
    --benchmark_filter='BM_SearchShortTermsNoMatch' --benchmark_counters_tabular=true 2>&1 |
    grep -E 'BM_|p95|Run on|Load' || true

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
# A desktop session has a session bus; without one the program's first D-Bus call would wait for D-Bus to
# launch a daemon of its own.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$root/bus" 4>"$root/bus.pid"
pids+=("$(cat "$root/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$root/bus")
sleep 1

for folder in data config state cache runtime home; do mkdir -p "$root/$folder"; done
chmod 700 "$root/runtime" "$root/data"
cp -a "$fixture" "$root/data/Pellorin"
# The generator ends without closing its store, so a kept fixture has a write-ahead log of about 100 MB
# beside it, which a program that quit (or was killed with its log trimmed, as it is kept) never leaves:
# the start would spend tens of milliseconds reading it in. Copy it into the file, as the last close does.
python3 - "$root/data/Pellorin/Pellorin.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
db.close()
PY
# A program starts on a file long written: the copy's dirty pages (1.5 GB at a million items) go to the
# disk now, not while the start is timed.
sync -f "$root/data/Pellorin/Pellorin.sqlite"
mkdir -p "$root/config/Pellorin"
# No retention limit: the generated history is old and large, and the start's maintenance would delete it.
printf '[General]\nhasCompletedOnboarding=true\nretentionDays=0\nmaxItems=0\nmaxStorageMB=0\n' \
    >"$root/config/Pellorin/Pellorin.conf"

log=$root/state/Pellorin/pellorin.log
# Start -> first copy stored: a copy made as soon as the log says the program started, found in its database.
# One process, started and ready before the program is launched, does it all, so no process start lies
# between the steps: it waits for the log line, copies, then asks the database every 5 ms through one
# connection (opened only now, so the program's own opening is as usual), about its newest rows only (a scan
# of the whole table takes a third of a second at 100,000 items). It answers the times it saw the line and
# found the copy; each is late by at most about 5 ms, unless it saw the line at its very first look (then it
# was late; it says so).
python3 - "$log" "$root/data/Pellorin/Pellorin.sqlite" "first copy $$ $RANDOM" "$start_line" "$root/watching" \
    >"$root/timing" <<'PY' &
import sqlite3, subprocess, sys, time
log, path, text, start_line, watching = sys.argv[1:6]
open(watching, "w").close()
deadline = time.monotonic() + 30
def started():
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            return start_line in f.read()
    except OSError:
        return False
late = started()
while not late and not started():
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.005)
seen = time.time_ns()
subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, isolation_level=None)
query = "SELECT count(*) FROM (SELECT previewText FROM clip_item ORDER BY rowid DESC LIMIT 3) WHERE previewText = ?"
while time.monotonic() < deadline:
    try:
        if db.execute(query, (text,)).fetchone()[0]:
            break
    except sqlite3.Error:
        pass
    time.sleep(0.005)
else:
    sys.exit(1)
print(seen, time.time_ns(), "late" if late else "")
PY
watcher=$!
pids+=("$watcher")
# The watcher is up before the launch: an interpreter that takes seconds to start on a loaded machine
# would otherwise count its own start as the program's.
for _ in $(seq 3000); do [[ -e $root/watching ]] && break; sleep 0.01; done
launched=$(date +%s%N)
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_STATE_HOME=$root/state \
    XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime QT_QPA_PLATFORM=xcb PELLORIN_REPORT_ENDPOINT= \
    "$pellorin" >"$root/stderr.txt" 2>&1 &
pid=$!
pids+=("$pid")
wait "$watcher" && timing=$(cat "$root/timing") && [[ -n $timing ]] ||
    { echo "pellorin did not start, or did not store the first copy" >&2; cat "$root/stderr.txt" >&2; exit 1; }
read -r started stored late <<<"$timing"
echo "== first copy stored: $(((stored - launched) / 1000000)) ms after launch, $(((stored - started) / 1000000)) ms" \
    "after it was copied (the log said started $(((started - launched) / 1000000)) ms after launch${late:+; seen late})"

# CPU time of the whole process in milliseconds (threads that ended included).
cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "/proc/$pid/stat"
}
memory() {
    awk '/^Rss:/ { rss = $2 } /^Pss:/ { pss = $2 }
         /^Private_(Clean|Dirty):/ { uss += $2 }
         END { printf "RSS %.1f MiB, PSS %.1f MiB, USS %.1f MiB\n", rss / 1024, pss / 1024, uss / 1024 }' \
        "/proc/$pid/smaps_rollup"
}
logsize() {
    local wal=$root/data/Pellorin/Pellorin.sqlite-wal
    [[ -e $wal ]] && du -b "$wal" | awk '{ printf "%.1f MB", $1 / 1e6 }' || echo "none"
}
# "tid name count" for each thread alive now; a thread that ends while it is read is left out.
per_thread() {
    local task name count
    for task in /proc/"$pid"/task/*; do
        name=$(tr ' ' '_' 2>/dev/null <"$task/comm") || continue
        count=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) || continue
        [[ -n $name && -n $count ]] && echo "${task##*/} $name $count"
    done
}
# Voluntary context switches between two per_thread lists: what each thread of the second list gained since
# the first (all of its count when it started in between). A thread that ended in between counts nothing.
gained() {
    awk 'NR == FNR { start[$1] = $3; next } { d = $3 - start[$1]; if (d > 0) s += d } END { print s + 0 }' \
        <(echo "$1") <(echo "$2")
}
idle() {
    echo "== idle $minutes min $1 (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    local before
    before=$(per_thread)
    for minute in $(seq "$minutes"); do
        local c0 s0 c1 s1
        c0=$(cpu_ms); s0=$(per_thread)
        sleep 60
        c1=$(cpu_ms); s1=$(per_thread)
        echo "minute $minute: CPU $((c1 - c0)) ms, voluntary context switches $(gained "$s0" "$s1"), threads $(ls /proc/$pid/task | wc -l)"
    done
    echo "voluntary context switches per thread over the spell:"
    awk 'NR == FNR { start[$1] = $3; next } { d = $3 - start[$1]; if (d > 0) printf "  %s (%s): %d\n", $2, $1, d }' \
        <(echo "$before") <(per_thread)
    echo "memory: $(memory); log file $(logsize)"
}
toggle() {
    xdotool key --clearmodifiers ctrl+alt+v
    sleep 0.8
}

echo "== after start: $(memory); log file $(logsize)"
idle "after start"

toggle
# The first open makes the panel, which takes longer on a loaded machine.
sleep 3
echo "== after 1 panel open: $(memory)"
toggle
letters=(a e q z)
for open in $(seq 20); do
    toggle
    for letter in "${letters[@]}"; do xdotool key "$letter"; sleep 0.15; done
    sleep 0.5
    toggle
done
echo "== after 21 panel opens and 80 keystrokes: $(memory)"
# The idle figures are those of a hidden panel only if the last toggle hid it: a shown panel blinks its caret.
panel=$(xdotool search --pid "$pid" --name 'Pellorin History' 2>/dev/null | head -n 1) || true
if [[ -n $panel ]] && xwininfo -id "$panel" | grep -q 'IsViewable'; then
    echo "warning: the panel is still shown after the last toggle; the idle figures below are of a shown panel"
fi
idle "after panel use"
