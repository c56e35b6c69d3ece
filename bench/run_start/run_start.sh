#!/usr/bin/env bash
# How long `scripts/run` takes to open the window on a built checkout where nothing changed,
# against the built window started directly: both until the page reports it has loaded
# ("[shell] front end loaded"), alternately, under one Xvfb, on a small project of their own.
# Prints each side's minimum, median and maximum in seconds and the ratio of the medians.
# Not a test: it prints figures. Needs a built checkout (scripts/run or scripts/build first).
# Run: bench/run_start/run_start.sh [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds="${1:-5}"
build="${KORVANE_BUILD_DIR:-$root/build}"
# shellcheck source=../window/window_pss.sh
. "$here/../window/window_pss.sh"
work=$(mktemp -d)
xvfb=""; app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

project="$work/project"
git init -q -b main "$project"
git -C "$project" -c user.name=bench -c user.email=bench@example.invalid commit -q --allow-empty -m "first"

# time_to_window <command...>: seconds from the command's start until the page has loaded.
time_to_window() {
  local log="$work/window.log" start end
  rm -rf "$work/home"; mkdir -p "$work/home"
  : >"$log"
  start=$(date +%s.%N)
  HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" DISPLAY="$display" NO_COLOR=1 \
    setsid "$@" --path "$project" >"$log" 2>&1 &
  app=$!
  for _ in $(seq 1200); do
    grep -q '\[shell\] front end loaded' "$log" && break
    kill -0 "$app" 2>/dev/null || { echo "the window ended early:" >&2; cat "$log" >&2; exit 1; }
    sleep 0.025
  done
  end=$(date +%s.%N)
  grep -q '\[shell\] front end loaded' "$log" || { echo "the window did not load:" >&2; tail -n 20 "$log" >&2; exit 1; }
  kill -TERM -- "-$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  echo "$end - $start" | bc -l
}

# The run script's first call builds whatever is missing; it is not one of the rounds.
time_to_window "$root/scripts/run" >/dev/null
run_times=(); direct_times=()
for _ in $(seq "$rounds"); do
  run_times+=("$(time_to_window "$root/scripts/run")")
  direct_times+=("$(time_to_window "$build/bin/korvane")")
done

stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
read -r run_min run_median run_max < <(stats "${run_times[@]}")
read -r direct_min direct_median direct_max < <(stats "${direct_times[@]}")
echo "== seconds to a loaded window, $rounds rounds (load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-28s min %6s  median %6s  max %6s\n' "scripts/run, nothing changed" "$run_min" "$run_median" "$run_max"
printf '%-28s min %6s  median %6s  max %6s\n' "build/bin/korvane directly" "$direct_min" "$direct_median" "$direct_max"
printf 'ratio of the medians: %.2f\n' "$(echo "$run_median / $direct_median" | bc -l)"
