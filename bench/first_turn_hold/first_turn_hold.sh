#!/usr/bin/env bash
# What the first-turn hold costs an agent start, against its floor: the real agent CLI started
# with korvane's tools (the agent test that checks its first turn offers them, against the
# scripted model service), each start traced for its session-start hook's process, against the
# same hook run by hand on a marker written long before (the hold's floor: the program's own
# start and one look). For each start: how long the hook ran, when the listing's marker was
# written as seen from the hook's start, and what the grace after the marker took of it; then
# each figure's minimum, median and maximum and the ratio of the medians.
# Not a test: it prints figures. Needs a built checkout (scripts/build) and the agent CLI the
# tests use (scripts/setup installs it).
# Run: bench/first_turn_hold/first_turn_hold.sh [starts]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
starts="${1:-10}"
bin="${KORVANE_BUILD_DIR:-$root/build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in "$bin/agent_cli_tests" "$bin/korvane"; do
  [ -x "$program" ] || { echo "first_turn_hold: $program is not built (scripts/build)" >&2; exit 2; }
done
command -v strace >/dev/null || { echo "first_turn_hold: needs strace" >&2; exit 2; }

echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"
# Each start in a process of its own, traced for program starts and renames only (the kernel's
# filter stops the traced processes for nothing else): the hook is the korvane process started
# with the hold's word; the marker is written whole and renamed into place when the server
# answers the listing, so its rename is the moment the hook can see it.
for start in $(seq 1 "$starts"); do
  strace -f --seccomp-bpf -q -ttt -e trace=execve,rename,renameat,renameat2 -e signal=none -o "$work/trace.$start" \
    "$bin/agent_cli_tests" --gtest_filter='AgentSpawnWithTheRealCli.TheFirstTurnOffersKorvanesTools*' \
    >"$work/test.$start" 2>&1 || { echo "first_turn_hold: start $start failed:" >&2; tail -30 "$work/test.$start" >&2; exit 1; }
done

# The floor: the same hook on a marker written a minute ago, which ends the wait at its first look.
marker="$work/old.tools-listed"
touch -d '1 minute ago' "$marker"
for round in $(seq 1 "$starts"); do
  strace -f --seccomp-bpf -q -ttt -e trace=execve -e signal=none -o "$work/floor.$round" \
    "$bin/korvane" __await-agent-tools --marker "$marker" --limit-ms 590000
done

python3 - "$work" "$starts" <<'EOF'
import re, statistics, sys
from pathlib import Path
work, starts = Path(sys.argv[1]), int(sys.argv[2])
hook_start = re.compile(r'^(\d+) (\d+\.\d+) execve\("[^"]*", \[.*"__await-agent-tools"')
renamed = re.compile(r'^(\d+) (\d+\.\d+) rename(at2?)?\(.*\.tools-listed"')
exited = re.compile(r'^(\d+) (\d+\.\d+) \+\+\+ exited with')
first_request = re.compile(r"first request offered .*, ([\d.]+) s after the launch")
rows = []
for start in range(1, starts + 1):
    hooks, marker, ends = {}, None, {}
    for line in (work / f"trace.{start}").read_text().splitlines():
        if m := hook_start.match(line): hooks.setdefault(m[1], float(m[2]))
        elif (m := renamed.match(line)) and marker is None: marker = float(m[2])
        elif m := exited.match(line): ends[m[1]] = float(m[2])
    test = (work / f"test.{start}").read_text()
    launch = first_request.search(test)
    if not hooks or marker is None:
        sys.exit(f"start {start}: {len(hooks)} hook runs, marker {'seen' if marker else 'not seen'} in the trace")
    # The session's first hook run is the one that holds the first turn.
    pid, began = min(hooks.items(), key=lambda item: item[1])
    ran = (ends[pid] - began) * 1000
    marker_at = (marker - began) * 1000
    rows.append((ran, marker_at, ran - max(marker_at, 0), float(launch[1]) if launch else float("nan")))
floor = []
for round in range(1, starts + 1):
    trace = (work / f"floor.{round}").read_text().splitlines()
    began = next(float(m[2]) for l in trace if (m := hook_start.match(l)))
    floor.append((next(float(m[2]) for l in trace if (m := exited.match(l))) - began) * 1000)

def line(name, values, unit="ms"):
    print(f"{name:<44} min {min(values):8.1f}  median {statistics.median(values):8.1f}  max {max(values):8.1f} {unit}")
print("start  hook ran ms  marker at ms (from the hook's start)  after the marker ms  first request s after the launch")
for i, (ran, marker_at, after, launch) in enumerate(rows, 1):
    print(f"{i:5}  {ran:11.1f}  {marker_at:36.1f}  {after:19.1f}  {launch:8.1f}")
line("the hook in an agent start", [r[0] for r in rows])
line("the marker written, from the hook's start", [r[1] for r in rows])
line("the hook after the marker", [r[2] for r in rows])
line("the hook on a marker written long before", floor)
print(f"the hold against its floor (medians): {statistics.median(r[0] for r in rows) / statistics.median(floor):.1f}x, "
      f"{statistics.median(r[0] for r in rows) - statistics.median(floor):.0f} ms more per agent start")
EOF
echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"
