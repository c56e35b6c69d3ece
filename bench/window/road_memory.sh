#!/usr/bin/env bash
# The real window's memory after a builder's whole road: the window smoke test walks a task
# by clicks from the new-task dialog to its merge (tests/smoke/window_smoke.sh), and this
# prints the proportional set size of korvane and each WebKit process it started, split as
# window_pss.sh splits it, at two points the bench's page script (window_memory_page.js in
# its road mode) makes once the self-test has ended:
#   after the road        the completed task's page and the road's other tabs still open;
#   road tabs closed      every tab closed again;
#   road tabs closed, held N MB, full collection
#                         the same once JSC's full collection has run (the page holds N MB of
#                         buffers until it does): what stays is kept, not garbage awaiting it.
# Compare with the idle point of window_memory.sh. Not a test: it prints figures.
# Run: bench/window/road_memory.sh <korvane binary> [settle seconds]
# WINDOW_BENCH_DISPLAY: a display to use in place of the smoke test's own.
set -euo pipefail
korvane="$1"
settle="${2:-4}"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=window_pss.sh
. "$here/window_pss.sh"
out=$(mktemp -d)
smoke=""
trap '[ -z "$smoke" ] || kill "$smoke" 2>/dev/null || true; rm -rf "$out"' EXIT
{
  echo "window.__KORVANE_BENCH__ = {cycleTask: \"\", pageTasks: [], cycles: 0, marker: \"\","
  echo "  settleMs: $((settle * 1000)), measureMs: 3000, garbageMb: ${WINDOW_BENCH_GARBAGE_MB:-128}, mode: \"road\"};"
  cat "$here/window_memory_page.js"
} > "$out/page.js"
log="$out/korvane.log"
WINDOW_SMOKE_DISPLAY="${WINDOW_BENCH_DISPLAY:-}" WINDOW_SMOKE_HOLD_UNTIL='"bench_done"' KORVANE_PAGE_SCRIPT="$out/page.js" \
  bash "$here/../../tests/smoke/window_smoke.sh" "$korvane" "$out" >"$out/smoke.txt" 2>&1 &
smoke=$!

app=""
measured=0
for _ in $(seq 9000); do
  [ -n "$app" ] || app=$(pgrep -P "$smoke" -x korvane || true)
  kill -0 "$smoke" 2>/dev/null || break
  if grep -q '"bench_failed"' "$log" 2>/dev/null; then echo "the walk failed:"; grep -o '"bench_failed":"[^"]*"' "$log"; exit 1; fi
  mapfile -t points < <(grep -o '"bench_point":.*}' "$log" 2>/dev/null || true)
  while [ "$measured" -lt "${#points[@]}" ]; do
    line="${points[$measured]}"
    measure_window "$(echo "$line" | sed 's/^"bench_point":"\([^"]*\)".*/\1/')" "$app"
    echo "page: ${line#*\",}"
    measured=$((measured + 1))
  done
  grep -q '"bench_done"' "$log" 2>/dev/null && break
  sleep 0.1
done
code=0; wait "$smoke" || code=$?
smoke=""
grep -q '"road":"merged"' "$log" || { echo "the road did not reach its merge:"; tail -n 40 "$out/smoke.txt"; exit 1; }
# The figures stand once the road has merged; the smoke test's other checks are its own.
[ "$code" -eq 0 ] || { echo "note: the smoke test failed past the road:"; grep '^FAILED' "$out/smoke.txt" || true; }
[ "$measured" -ge 2 ] || { echo "the page made no figures after the road"; exit 1; }
