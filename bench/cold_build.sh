#!/usr/bin/env bash
# Measures a cold build of everything and the test run, on request (never part of the
# tests): bench/cold_build.sh [--jobs N] [--cores N] [--rev REV] [--no-tests]
#   --jobs N   ninja's parallel jobs (default 8)
#   --cores N  run on N processors only (taskset), so "--jobs 2 --cores 2" stands in
#              for a 2-core machine while the others are busy elsewhere
#   --rev REV  measure another commit (default HEAD)
# The build uses a fresh clone and a build folder in a temporary folder, with the
# compiler cache off. Prints the wall time, the ten slowest steps, the link steps,
# the front end's build and tests and the ctest run, and the machine's load before
# and after. The step log is kept in /tmp/korvane-cold-build.ninja_log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=8 cores="" rev=HEAD tests=1
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --rev) rev="$2"; shift 2 ;;
    --no-tests) tests=0; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/korvane-cold-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
git -C "$root" worktree add --detach -q "$work/src" "$rev"
trap 'git -C "$root" worktree remove --force "$work/src"; rm -rf "$work"' EXIT

# Installed packages (the front end's, the test peers') are borrowed, not downloaded.
for modules in "$root"/*/node_modules "$root"/tests/*/node_modules; do
  [ -d "$modules" ] && ln -s "$modules" "$work/src/${modules#"$root"/}"
done

# The front end's bundle for the build is copied; its own build is timed with the tests.
if [ -f "$root/frontend/dist/index.html" ]; then
  cp -r "$root/frontend/dist" "$work/src/frontend/dist"
else
  (cd "$root/frontend" && npm run build >/dev/null) && cp -r "$root/frontend/dist" "$work/src/frontend/dist"
fi

pin=()
if [ -n "$cores" ]; then pin=(taskset -c "0-$((cores - 1))"); fi

export CCACHE_DISABLE=1
echo "revision $(git -C "$root" rev-parse --short "$rev"), $jobs jobs${cores:+ on $cores cores}"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TEST_BRIDGE=ON >/dev/null
"${pin[@]}" ninja -C "$work/build" -j "$jobs" >"$work/ninja.out" 2>&1 || { tail -20 "$work/ninja.out"; exit 1; }
built=$(date +%s.%N)
echo "cold build: $(printf '%.0f' "$(echo "$built - $start" | bc)") s (configure included)"
echo "load after build: $(cut -d' ' -f1-3 /proc/loadavg)"

log="$work/build/.ninja_log"
cp "$log" /tmp/korvane-cold-build.ninja_log
echo "steps: $(tail -n +2 "$log" | wc -l), summed step time: $(awk 'NR>1 {s+=$2-$1} END {printf "%.0f", s/1000}' "$log") s"
# Whole lists go to files first: a pipe cut short by head would end the script.
awk 'NR>1 {printf "%8.1f  %s\n", ($2-$1)/1000, $4}' "$log" | sort -rn >"$work/slowest"
echo "ten slowest steps (s):"
sed -n 1,10p "$work/slowest"
grep -E "^build bin/[^ ]*: CXX_EXECUTABLE_LINKER" "$work/build/build.ninja" | awk '{print $2}' | tr -d : | sort >"$work/links"
awk 'NR>1 {print $4, ($2-$1)/1000}' "$log" | sort >"$work/steps"
join "$work/links" "$work/steps" | sort -k2 -rn >"$work/link_times"
echo "link steps of executables: $(wc -l <"$work/link_times"), summed: $(awk '{s+=$2} END {printf "%.0f", s}' "$work/link_times") s, slowest: $(sed -n 1p "$work/link_times")"
awk 'NR>1 {d=($2-$1)/1000; k="other"; if ($4 ~ /^tests\/fuzz\//) k="fuzzers"; else if ($4 ~ /^tests\/.*\.o$/) k="test objects"; else if ($4 ~ /^src\/.*\.o$/) k="program objects"; else if ($4 ~ /^bin\//) k="links"; s[k]+=d; n[k]++} END {for (k in s) printf "  %-16s %5d steps %7.0f s\n", k, n[k], s[k]}' "$log" | sort >"$work/kinds"
echo "summed step time by kind:"
cat "$work/kinds"

if [ "$tests" = 1 ]; then
  f0=$(date +%s.%N)
  (cd "$work/src/frontend" && "${pin[@]}" npm run build >"$work/frontend.out" 2>&1 && "${pin[@]}" npm test >>"$work/frontend.out" 2>&1) ||
    { tail -20 "$work/frontend.out"; exit 1; }
  f1=$(date +%s.%N)
  echo "front end build and tests: $(printf '%.0f' "$(echo "$f1 - $f0" | bc)") s; $(grep -E 'Tests +[0-9]+ passed' "$work/frontend.out" | tr -s ' ')"
  t0=$(date +%s.%N)
  "${pin[@]}" ctest --test-dir "$work/build" -j "$jobs" --timeout 600 >"$work/ctest.out" 2>&1 || true
  t1=$(date +%s.%N)
  echo "test run: $(printf '%.0f' "$(echo "$t1 - $t0" | bc)") s; $(grep -E 'tests passed' "$work/ctest.out" || tail -1 "$work/ctest.out")"
fi
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
