#!/usr/bin/env bash
# korvane's window against its floor: the same web view on an empty page (korvane-window-floor,
# built with the benchmarks: the shell's own web context, memory and cache settings, compositing
# policy and window size, no front end). All under one Xvfb, in one run:
#   1. the floor alone, some seconds after its page loaded;
#   2. korvane at idle on a generated project of 20 tasks (window_memory.sh, WINDOW_BENCH_MODE=idle);
#   3. korvane after the window smoke test's whole road, then with its tabs closed (road_memory.sh);
#   4. the floor alone again, which shows how far the machine drifted meanwhile.
# For each korvane point: korvane's total, the floor's and the difference, per part (malloc heap,
# other anonymous, graphics, mapped files; see window_pss.sh). The idle point is set against the
# first floor, the road's points against the second.
# Fairness: PSS splits a page among the processes that map it, so two WebKit windows running side
# by side would halve each other's library pages and look lighter than either is alone. Here each
# window runs alone, one after the other: the only sharing left is within each window's own
# processes (its UI, web and network processes share WebKit's libraries), the same on both sides,
# and with the rest of the machine, which a WebKit program of another run (another build's tests)
# can still halve: the files part moves with that, the heap and anonymous parts do not.
# Not a test: it prints figures.
# Run: bench/window/window_floor.sh <korvane binary> <korvane-window-floor binary> [settle seconds]
set -euo pipefail
korvane="$1"
floor_program="$2"
settle="${3:-8}"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=window_pss.sh
. "$here/window_pss.sh"
work=$(mktemp -d)
xvfb=""; floor=""
trap 'kill $floor $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

# measure_floor <label>: the floor program alone, measured once its page has loaded and settled.
measure_floor() {
  mkdir -p "$work/floor-home"
  HOME="$work/floor-home" XDG_DATA_HOME="$work/floor-home/.local/share" DISPLAY="$display" NO_COLOR=1 \
    "$floor_program" >"$work/floor.log" 2>&1 &
  floor=$!
  for _ in $(seq 600); do grep -q 'empty page loaded' "$work/floor.log" && break; sleep 0.1; done
  grep -q 'empty page loaded' "$work/floor.log" || { echo "the floor did not load:"; cat "$work/floor.log"; exit 1; }
  sleep "$settle"
  measure_window "$1" "$floor"
  kill -TERM "$floor"; wait "$floor" || true; floor=""
}

measure_floor "floor before" | tee "$work/all.txt"
WINDOW_BENCH_DISPLAY="$display" WINDOW_BENCH_MODE=idle bash "$here/window_memory.sh" "$korvane" 20 "$settle" |
  tee -a "$work/all.txt"
WINDOW_BENCH_DISPLAY="$display" bash "$here/road_memory.sh" "$korvane" "$settle" | tee -a "$work/all.txt"
measure_floor "floor after" | tee -a "$work/all.txt"

# The comparison: korvane's parts, the floor's, and what korvane holds above it.
echo
echo "== korvane above its floor (MiB of PSS; load $(cut -d' ' -f1-3 /proc/loadavg))"
awk -F'\t' '/^parts/ { split($3, kib, " "); for (i = 1; i <= 5; i++) part[$2, i] = kib[i] / 1024; order[++n] = $2 }
  END {
    names[1] = "heap"; names[2] = "anon"; names[3] = "gfx"; names[4] = "files"; names[5] = "total"
    for (k = 1; k <= n; k++) {
      point = order[k]
      if (point ~ /^floor/) continue
      base = point == "idle" ? "floor before" : "floor after"
      printf "%-20s %-6s %9s %9s %9s\n", point, "part", "korvane", "floor", "above"
      for (i = 1; i <= 5; i++)
        printf "%-20s %-6s %9.1f %9.1f %9.1f\n", "", names[i], part[point, i], part[base, i], part[point, i] - part[base, i]
    }
    printf "floor drift (after - before): %.1f MiB\n", part["floor after", 5] - part["floor before", 5]
  }' "$work/all.txt"
