#!/usr/bin/env bash
# The real korvane window under Xvfb on a generated project of N tasks (20 by
# default): waits for the page to load and settle, then prints the proportional
# set size (PSS, from /proc/<pid>/smaps_rollup) of korvane and of each WebKit
# process it started, and their sum. Not a test: it prints figures.
# Run: bench/window/window_memory.sh <korvane binary> [tasks] [settle seconds]
set -euo pipefail
korvane="$1"
tasks="${2:-20}"
settle="${3:-8}"
work=$(mktemp -d)
app=""; xvfb=""
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

project="$work/project"
mkdir -p "$project" "$work/home"
git -C "$project" init -q -b main
git -C "$project" -c user.name=Bench -c user.email=bench@example.invalid commit -q --allow-empty -m Start
printf '[user]\n\tname = Bench\n\temail = bench@example.invalid\n' > "$work/home/.gitconfig"
python3 - "$project/.korvane/tasks" "$tasks" <<'PY'
import json, os, sys
root, count = sys.argv[1], int(sys.argv[2])
stages = ["scope", "design", "architecture", "implementation", "review", "release"]
for n in range(count):
    task_id = f"task-bench-item-{n}"
    stage = stages[n % 6]
    events = [{"type": "stage_agent_started" if e % 3 == 0 else "stage_work_complete", "stage": stages[e % 6],
               "phase": e % 3, "timestamp": f"2026-01-{1 + e % 28:02d}T10:{e % 60:02d}:00Z"} for e in range(24)]
    state = {"id": task_id, "status": "active", "stage": stage, "phase": 1, "totalPhases": 3,
             "createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-02T00:00:00Z", "events": events}
    folder = os.path.join(root, task_id)
    os.makedirs(folder)
    with open(os.path.join(folder, "state.json"), "w") as f:
        json.dump(state, f, indent=2)
    with open(os.path.join(folder, "task.md"), "w") as f:
        f.write(f"---\nkorvane:\n  id: {task_id}\n  type: feature\n  status: active\n  stage: {stage}\n"
                f"  phase: 1\n  total_phases: 3\n  priority: normal\n---\n\n# Benchmark task {n}\n\n"
                "## Story\n\nAs a builder I want the window to stay light.\n")
PY

log="$work/korvane.log"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" DISPLAY="$display" KORVANE_LOG=info NO_COLOR=1 \
  "$korvane" --path "$project" >"$log" 2>&1 &
app=$!
for _ in $(seq 600); do
  grep -q "front end loaded" "$log" && break
  kill -0 "$app" 2>/dev/null || { echo "korvane ended early:"; cat "$log"; exit 1; }
  sleep 0.1
done
sleep "$settle"

pss_kib() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
descendants() { local p; for p in $(pgrep -P "$1" || true); do echo "$p"; descendants "$p"; done; }
total=0
printf '%-24s %10s\n' process pss_mib
for pid in "$app" $(descendants "$app"); do
  name=$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null || echo "?")
  kib=$(pss_kib "$pid")
  total=$((total + kib))
  printf '%-24s %10.1f\n' "$name" "$(echo "$kib / 1024" | bc -l)"
done
printf '%-24s %10.1f\n' total "$(echo "$total / 1024" | bc -l)"
