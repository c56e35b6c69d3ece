#!/usr/bin/env bash
# The real window's memory after a builder's whole road: the window smoke test walks a task
# by clicks from the new-task dialog to its merge (tests/smoke/window_smoke.sh), and this prints
# the proportional set size of korvane and each WebKit process it started, some seconds after
# the road ended, with the completed task's page still open. Compare with the idle point of
# window_memory.sh. Not a test: it prints figures.
# Run: bench/window/road_memory.sh <korvane binary> [settle seconds]
set -euo pipefail
korvane="$1"
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
WINDOW_SMOKE_SETTLE="${2:-8}" bash "$here/../../tests/smoke/window_smoke.sh" "$korvane" "$out" >"$out/smoke.txt" 2>&1 ||
  { echo "the road failed:"; tail -n 40 "$out/smoke.txt"; exit 1; }
grep -q '"road":"merged"' "$out/korvane.log" || { echo "the road did not reach its merge"; exit 1; }
awk 'NR == 1 { printf "%-24s %9s\n", "after the road to merge", "pss_mib"; next }
     /^ms_since_start/ { next }
     { printf "%-24s %9.1f\n", $1, $3 / 1024; total += $3 }
     END { printf "%-24s %9.1f\n", "total", total / 1024 }' "$out/measurements.txt"
