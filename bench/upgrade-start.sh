#!/usr/bin/env bash
# The first start after an upgrade of the program, on a big history of the seventh schema version: the
# real binary under a private Xvfb with a fresh profile, a copy made as soon as the log says the program
# started. Prints when the program was up, when the copy was stored (after the schema steps, which it waits
# for) and the steps' own log lines.
# The history is a copy of the store benchmark's fixture of PELLORIN_BENCH_ITEMS items (100,000 by default,
# kept in PELLORIN_BENCH_FIXTURE when given), its search index turned back to that of the seventh version
# (which takes about a minute at a million items, not timed). Each item keeps no folded body of its own
# there, as a store of that version kept for texts the folding changes: the last step does the same work
# over the same rows either way.
#
# Usage: bench/upgrade-start.sh [build folder, default build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
pellorin=$build/App/pellorin
storebench=$build/bench/ClipStoreBenchmark
items=${PELLORIN_BENCH_ITEMS:-100000}
for tool in Xvfb openbox xdotool xclip dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[[ -x $pellorin && -x $storebench ]] || { echo "build $build first (with benchmarks)" >&2; exit 2; }
start_line=$(sed -n 's/.*startLine = "\(.*\)";$/\1/p' "$build/generated/BuildInfo.h")
[[ -n $start_line ]] || { echo "no start line in $build/generated/BuildInfo.h" >&2; exit 2; }

root=$(mktemp -d /tmp/pellorin-upgrade.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

fixture=${PELLORIN_BENCH_FIXTURE:-$root/fixture}
if [[ ! -e $fixture/Pellorin.sqlite ]]; then
    echo "== making the fixture of $items items"
    PELLORIN_BENCH_ITEMS=$items PELLORIN_BENCH_FIXTURE=$fixture "$storebench" \
        --benchmark_filter='BM_SearchShortTermsNoMatch' >/dev/null 2>&1
fi

for folder in data config state cache runtime home; do mkdir -p "$root/$folder"; done
chmod 700 "$root/runtime" "$root/data"
cp -a "$fixture" "$root/data/Pellorin"
database=$root/data/Pellorin/Pellorin.sqlite
echo "== turning the search index back to the seventh version's"
python3 - "$database" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
db.executescript("""
BEGIN;
DELETE FROM vorl_migrations WHERE identifier IN ('v8-search-rows-without-places', 'v9-search-body-from-item-texts');
DROP TABLE clip_fts_instances;
DROP TABLE clip_fts;
DROP VIEW clip_search;
CREATE VIEW clip_search AS SELECT searchRowID, id AS itemID,
    coalesce(searchTitle, title, '') || '  ' AS title,
    coalesce(searchBody, previewText) || '  ' AS body,
    coalesce(sourceAppName, '') || '  ' AS appName
FROM clip_item WHERE searchRowID IS NOT NULL;
CREATE VIRTUAL TABLE clip_fts USING fts5(itemID UNINDEXED, title, body, appName,
    content = 'clip_search', content_rowid = 'searchRowID', columnsize = 0, tokenize = 'trigram');
CREATE VIRTUAL TABLE clip_fts_instances USING fts5vocab(clip_fts, instance);
INSERT INTO clip_fts (clip_fts, rank) VALUES ('automerge', 16);
INSERT INTO clip_fts (clip_fts, rank) VALUES ('crisismerge', 32);
INSERT INTO clip_fts (clip_fts) VALUES ('rebuild');
COMMIT;
""")
db.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
db.close()
PY
sync -f "$database"
mkdir -p "$root/config/Pellorin"
# No retention limit: the generated history is old and large, and the start's maintenance would delete it.
printf '[General]\nhasCompletedOnboarding=true\ndidSeedAppRules=true\nretentionDays=0\nmaxItems=0\nmaxStorageMB=0\n' \
    >"$root/config/Pellorin/Pellorin.conf"

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$root/bus" 4>"$root/bus.pid"
pids+=("$(cat "$root/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$root/bus")
sleep 1

log=$root/state/Pellorin/pellorin.log
# As in resting-cost.sh: one watcher, up before the launch, copies when the log says the program started
# and asks the database every 20 ms for the copy among its newest rows.
python3 - "$log" "$database" "first copy $$ $RANDOM" "$start_line" "$root/watching" >"$root/timing" <<'PY' &
import sqlite3, subprocess, sys, time
log, path, text, start_line, watching = sys.argv[1:6]
open(watching, "w").close()
deadline = time.monotonic() + 1800
def started():
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            return start_line in f.read()
    except OSError:
        return False
while not started():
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
    time.sleep(0.02)
else:
    sys.exit(1)
print(seen, time.time_ns())
PY
watcher=$!
pids+=("$watcher")
for _ in $(seq 3000); do [[ -e $root/watching ]] && break; sleep 0.01; done
echo "== load before the launch: $(cut -d' ' -f1-3 /proc/loadavg)"
launched=$(date +%s%N)
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_STATE_HOME=$root/state \
    XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime QT_QPA_PLATFORM=xcb PELLORIN_REPORT_ENDPOINT= \
    "$pellorin" >"$root/stderr.txt" 2>&1 &
pid=$!
pids+=("$pid")
wait "$watcher" && timing=$(cat "$root/timing") && [[ -n $timing ]] ||
    { echo "pellorin did not start, or did not store the first copy" >&2; cat "$root/stderr.txt" >&2; exit 1; }
read -r started stored <<<"$timing"
echo "== up (the log said started) $(((started - launched) / 1000000)) ms after launch; the first copy, made then," \
    "stored $(((stored - launched) / 1000000)) ms after launch"
echo "== the upgrade's log lines:"
grep -E 'Upgrad|upgrade|database was checked' "$root/stderr.txt" || true
