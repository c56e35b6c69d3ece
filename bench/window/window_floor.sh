#!/usr/bin/env bash
# korvane's window against its two floors, all under one Xvfb, in one run. The floors run
# korvane-window-floor, built with the benchmarks: the shell's own web context, memory and
# cache settings, compositing policy and window size.
#   empty page   that web view on an empty page: what the web view costs at all;
#   own page     korvane's own page (the front end's built files) in that web view with no
#                back end behind it: what korvane can reach without a lighter page.
# The points, each window alone:
#   1. both floors, some seconds after their page loaded;
#   2. korvane at idle on a generated project of 20 tasks, after 30 tab cycles, a minute after
#      them (read without the bench's own garbage: what the window gave back by itself, the
#      collection the shell asks for once the views stopped changing among it), and
#      once JSC's full collection has run (what the page keeps) (window_memory.sh,
#      WINDOW_BENCH_MODE=cycles); with the window's processor time over that minute at rest, and
#      the open of one more tab after it against the cycles' median open ("tab_open_ms"): what
#      the shell's release at the quiet spell costs the next view;
#   3. korvane after the window smoke test's whole road, then with its tabs closed
#      (road_memory.sh; WINDOW_BENCH_ROAD=0 leaves it out);
#   4. both floors again, which shows how far the machine drifted meanwhile.
# WINDOW_BENCH_REFERENCE names a second korvane binary (another build, or a copy of this one's
# programs without its web-extensions/ folder) whose idle and cycle points run right after
# korvane's, in the same run, printed as "reference: <point>".
# WINDOW_BENCH_VARIANTS lists settings of the same korvane binary to run in turn after it, each
# its idle and cycle points, separated by ";", each a label, "=", then the environment it adds,
# e.g. "FTL off=JSC_useFTLJIT=0;DFG off=JSC_useDFGJIT=0" (printed as "FTL off: <point>"): the
# engine's settings that reach the web process through the window's environment.
# For each korvane point: korvane's total, each floor's and the difference, per part (malloc
# heap, other anonymous, graphics, mapped files; see window_pss.sh). The idle and cycle points
# are set against the first floors, the road's points against the second. Last, for each window,
# the two figures it is held to: idle within 15 MiB of korvane's own page, and a minute after the
# cycles within 10 MiB of idle. WINDOW_BENCH_REGIONS=1 adds where each window grew (window_memory.sh).
# Fairness: each window runs alone, one after the other, and the files it maps are counted whole,
# each page once for the window (window_pss.sh): a library page shared with another WebKit program
# on the machine (another build's tests) counts as it would on a builder's machine where one
# korvane runs. The anonymous parts are PSS, which other programs do not share.
# Not a test: it prints figures.
# Run: bench/window/window_floor.sh <korvane binary> <korvane-window-floor binary> [settle seconds]
set -euo pipefail
korvane="$1"
floor_program="$2"
settle="${3:-8}"
here=$(cd "$(dirname "$0")" && pwd)
page_folder="$here/../../frontend/dist"
[ -f "$page_folder/index.html" ] || { echo "no built front end in $page_folder"; exit 2; }
# shellcheck source=window_pss.sh
. "$here/window_pss.sh"
work=$(mktemp -d)
xvfb=""; floor=""
trap 'kill $floor $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

# measure_floor <label> [page folder]: the floor program alone, measured once its page has loaded
# and settled.
measure_floor() {
  rm -rf "$work/floor-home"
  mkdir -p "$work/floor-home"
  HOME="$work/floor-home" XDG_DATA_HOME="$work/floor-home/.local/share" DISPLAY="$display" NO_COLOR=1 \
    "$floor_program" ${2:+"$2"} >"$work/floor.log" 2>&1 &
  floor=$!
  for _ in $(seq 600); do grep -q 'empty page loaded' "$work/floor.log" && break; sleep 0.1; done
  grep -q 'empty page loaded' "$work/floor.log" || { echo "the floor did not load:"; cat "$work/floor.log"; exit 1; }
  sleep "$settle"
  measure_window "$1" "$floor"
  kill -TERM "$floor"; wait "$floor" || true; floor=""
}

measure_floor "empty page before" | tee "$work/all.txt"
measure_floor "own page before" "$page_folder" | tee -a "$work/all.txt"
WINDOW_BENCH_DISPLAY="$display" WINDOW_BENCH_MODE=cycles bash "$here/window_memory.sh" "$korvane" 20 "$settle" 30 |
  tee -a "$work/all.txt"
if [ -n "${WINDOW_BENCH_REFERENCE:-}" ]; then
  WINDOW_BENCH_DISPLAY="$display" WINDOW_BENCH_MODE=cycles WINDOW_BENCH_LABEL="reference: " \
    bash "$here/window_memory.sh" "$WINDOW_BENCH_REFERENCE" 20 "$settle" 30 | tee -a "$work/all.txt"
fi
IFS=';' read -r -a variants <<< "${WINDOW_BENCH_VARIANTS:-}"
for variant in "${variants[@]}"; do
  [ -n "$variant" ] || continue
  read -r -a settings <<< "${variant#*=}"
  env "${settings[@]}" WINDOW_BENCH_DISPLAY="$display" WINDOW_BENCH_MODE=cycles WINDOW_BENCH_LABEL="${variant%%=*}: " \
    bash "$here/window_memory.sh" "$korvane" 20 "$settle" 30 | tee -a "$work/all.txt"
done
if [ "${WINDOW_BENCH_ROAD:-1}" != 0 ]; then
  WINDOW_BENCH_DISPLAY="$display" bash "$here/road_memory.sh" "$korvane" "$settle" | tee -a "$work/all.txt"
fi
measure_floor "empty page after" | tee -a "$work/all.txt"
measure_floor "own page after" "$page_folder" | tee -a "$work/all.txt"

# The comparison: korvane's parts, each floor's, and what korvane holds above it.
echo
echo "== korvane above its floors (MiB; files counted once, as if alone; load $(cut -d' ' -f1-3 /proc/loadavg))"
awk -F'\t' -v hz="$(getconf CLK_TCK)" '/^cpu/ { cpu[$2] = $3 }
  /^parts/ { split($3, kib, " "); for (i = 1; i <= 5; i++) part[$2, i] = kib[i] / 1024; order[++n] = $2 }
  END {
    names[1] = "heap"; names[2] = "anon"; names[3] = "gfx"; names[4] = "files"; names[5] = "total"
    for (k = 1; k <= n; k++) {
      point = order[k]
      if (point ~ /page (before|after)$/) continue
      base = point
      sub(/^[^:]*: /, "", base)
      when = base ~ /^(idle|.*tab cycle)/ ? "before" : "after"
      empty = "empty page " when; own = "own page " when
      printf "%-34s %-6s %9s %9s %9s %9s %9s\n", point, "part", "korvane", "empty", "above", "own page", "above"
      for (i = 1; i <= 5; i++)
        printf "%-34s %-6s %9.1f %9.1f %9.1f %9.1f %9.1f\n", "", names[i], part[point, i], part[empty, i],
          part[point, i] - part[empty, i], part[own, i], part[point, i] - part[own, i]
    }
    printf "floor drift (after - before): empty page %.1f MiB, own page %.1f MiB\n",
      part["empty page after", 5] - part["empty page before", 5], part["own page after", 5] - part["own page before", 5]
    for (k = 1; k <= n; k++) {
      prefix = match(order[k], /^[^:]*: /) ? substr(order[k], 1, RLENGTH) : ""
      base = order[k]
      sub(/^[^:]*: /, "", base)
      if (base ~ /^[0-9]+ tab cycles$/)
        printf "%sprocessor time of the window over the tab cycles (from idle): %.2f s\n", prefix,
          (cpu[order[k]] - cpu[prefix "idle"]) / hz
      if (base ~ /^a minute after/) {
        printf "%s - idle: %.1f MiB\n", order[k], part[order[k], 5] - part[prefix "idle", 5]
        printf "%sprocessor time of the window over that minute at rest: %.2f s\n", prefix,
          (cpu[order[k]] - cpu[order[k - 1]]) / hz
        back[prefix] = part[order[k], 5] - part[prefix "idle", 5]
      }
    }
    # The two figures each window is held to: idle against the own page floor
    # (within 15 MiB) and the rest after the cycles against idle (within 10 MiB).
    for (k = 1; k <= n; k++) {
      if (order[k] !~ /^([^:]*: )?idle$/) continue
      prefix = match(order[k], /^[^:]*: /) ? substr(order[k], 1, RLENGTH) : ""
      above = part[order[k], 5] - part["own page before", 5]
      printf "%sheld to: idle above the own page %.1f MiB (%s 15)", prefix, above, above <= 15 ? "within" : "NOT within"
      if (prefix in back)
        printf "; a minute after the cycles above idle %.1f MiB (%s 10)", back[prefix], back[prefix] <= 10 ? "within" : "NOT within"
      printf "\n"
    }
  }' "$work/all.txt"
