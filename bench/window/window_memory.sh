#!/usr/bin/env bash
# The real korvane window under Xvfb on a generated project of N tasks (20 by
# default), walked by a page script of its own (window_memory_page.js): prints the
# proportional set size (PSS, from /proc/<pid>/smaps_rollup) of korvane and of each
# WebKit process it started, and their sum, at each point of the walk:
#   idle                   the workspace shown, nothing opened, 30 s at least after the page
#                          loaded (past the shell's drop of start-up's code pages);
#   one tab cycle          a task tab whose agent runs (a live terminal) opened and closed;
#   C tab cycles           the same, C times in all (30 by default);
#   5 task pages open      five more tasks with running agents, each open in its tab;
#   5 task pages closed    those five tabs closed again.
# The agents are the stand-in CLI tests/tools/fake-claude started as a stage agent,
# so a real pseudo-terminal streams into the page. Before each point the page waits
# to settle and makes the JavaScript collector run (see window_memory_page.js), so a
# figure is what is kept, not garbage not yet collected.
# Not a test: it prints figures, and the page's own counts (nodes, canvases,
# terminals, listeners) in the log lines it quotes. Beside each process's PSS: its parts
# in the malloc heap, other anonymous memory (WebKit's allocators and the JavaScript heap),
# graphics buffers and mapped files. The files' part is shared with every other process
# mapping the same libraries (another WebKit window running meanwhile halves it): compare
# the heap and anonymous parts across runs.
# Each point also says how long before it the shell's last release came: read a few seconds after
# one, a point finds what the release trimmed still coming back.
# Run: bench/window/window_memory.sh <korvane binary> [tasks] [settle seconds] [cycles]
# Extra environment for the window (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1) passes through;
# WINDOW_BENCH_MODE=idle stops the walk after its idle point, =cycles after the tab cycles,
# one more point a minute later and one once JSC's full collection has run;
# WINDOW_BENCH_GARBAGE_MB (128) is the short-lived garbage made before each point;
# WINDOW_BENCH_LABEL is put before each point's name (window_floor.sh's reference run);
# WINDOW_BENCH_PAGE_PRELUDE is JavaScript run in the page once it shows the workspace,
# before the first point (for bisecting: turn a piece off and compare);
# WINDOW_BENCH_REGIONS=1 snapshots each process's regions at each point and prints, at the end,
# where the window grew from idle to the last point a minute after the cycles (or the last
# point), by process and by region (window_regions.py), and in the cycles' mode also from idle
# to the point just after the cycles (past the quiet spell's release): what the minute regrew;
# WINDOW_BENCH_HEAPS=1 has the engine's allocator report on the web process at each point, once
# its memory is read (engine_heaps.sh: gdb stops the process a second or two), and prints, at the
# end, its heaps' growth between the same points: what is in use and what is free room in pages
# it keeps (engine_heaps.py);
# WINDOW_BENCH_AT_POINT names a command run at each point once it is read, given the point's name
# and the window's pids (the program's first): for reading a process's mappings or pages then.
set -euo pipefail
korvane="$1"
tasks="${2:-20}"
settle="${3:-4}"
cycles="${4:-30}"
[ "$tasks" -ge 6 ] || { echo "the walk needs at least 6 tasks"; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
repo_root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
app=""; xvfb=""
# WINDOW_BENCH_LOG names a file that gets korvane's log (the page's reports among it).
trap 'kill "$app" "$xvfb" 2>/dev/null || true; [ -z "${WINDOW_BENCH_LOG:-}" ] || cp "$work/korvane.log" "$WINDOW_BENCH_LOG" 2>/dev/null; rm -rf "$work" 2>/dev/null || true' EXIT

# shellcheck source=window_pss.sh
. "$here/window_pss.sh"
# WINDOW_BENCH_DISPLAY: a display to use in place of one of its own (window_floor.sh shares one).
if [ -n "${WINDOW_BENCH_DISPLAY:-}" ]; then display="$WINDOW_BENCH_DISPLAY"; else start_xvfb "$work"; fi

project="$work/project"
mkdir -p "$project" "$work/home" "$work/bin"
git -C "$project" init -q -b main
git -C "$project" -c user.name=Bench -c user.email=bench@example.invalid commit -q --allow-empty -m Start
printf '[user]\n\tname = Bench\n\temail = bench@example.invalid\n' > "$work/home/.gitconfig"
# The first six tasks wait in scope, where the walk starts their agents.
python3 - "$project/.korvane/tasks" "$tasks" <<'PY'
import json, os, sys
root, count = sys.argv[1], int(sys.argv[2])
stages = ["scope", "design", "architecture", "implementation", "review", "release"]
for n in range(count):
    task_id = f"task-bench-item-{n}"
    stage = "scope" if n < 6 else stages[n % 6]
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

# Each agent prints a screenful of coloured lines (about 60 kB, past the first frame's
# batch), then a marker the page waits for, and keeps running.
marker="bench-agent-waiting"
steps=$(python3 - "$marker" <<'PY'
import json, sys
lines = "".join(f"\x1b[33m{n:4d}\x1b[0m reading \x1b[36msrc/module_{n % 37}/part_{n}.cpp\x1b[0m and planning the next step of the work\r\n"
                for n in range(600))
print(json.dumps([{"print": lines}, {"print": sys.argv[1] + "\r\n"}, {"waitForever": True}]))
PY
)
ln -s "$repo_root/tests/tools/fake-claude" "$work/bin/claude"

page_tasks='"task-bench-item-1","task-bench-item-2","task-bench-item-3","task-bench-item-4","task-bench-item-5"'
{
  echo "window.__KORVANE_BENCH__ = {cycleTask: \"task-bench-item-0\", pageTasks: [$page_tasks], cycles: $cycles,"
  echo "  marker: \"$marker\", settleMs: $((settle * 1000)), measureMs: 3000, garbageMb: ${WINDOW_BENCH_GARBAGE_MB:-128},"
  echo "  mode: \"${WINDOW_BENCH_MODE:-walk}\", idleAtMs: 30000};"
  # For bisecting: a script run in the page before the walk, e.g. one that turns a piece off.
  echo "window.__KORVANE_BENCH__.prelude = () => { ${WINDOW_BENCH_PAGE_PRELUDE:-} };"
  cat "$here/window_memory_page.js"
} > "$work/page.js"

log="$work/korvane.log"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" DISPLAY="$display" KORVANE_LOG=info NO_COLOR=1 \
  PATH="$work/bin:$PATH" FAKE_CLAUDE_STEPS="$steps" KORVANE_PAGE_SCRIPT="$work/page.js" \
  "$korvane" --path "$project" >"$log" 2>&1 &
app=$!

# The points whose regions or engine heaps are set side by side at the end: idle, just after the
# cycles, and the last (a minute after the cycles when the walk has it). Each point's files share
# its prefix: <prefix>.json (regions), <prefix>.heaps (the engine's allocator's report).
point_idle=""; point_cycles=""; point_last=""; point_last_name=""
measure() {
  local table prefix="$work/point-$measured" pid
  if [ -n "${WINDOW_BENCH_REGIONS:-}${WINDOW_BENCH_HEAPS:-}" ]; then
    case "$1" in
      *idle) point_idle="$prefix" ;;
      *"minute after"*) point_last="$prefix"; point_last_name="$1" ;;
      *[0-9]" tab cycles") point_cycles="$prefix"; point_last="$prefix"; point_last_name="$1" ;;
      *) case "$point_last_name" in *"minute after"*) ;; *) point_last="$prefix"; point_last_name="$1" ;; esac ;;
    esac
  fi
  mapfile -t window < <(window_pids "$app")
  [ -z "${WINDOW_BENCH_REGIONS:-}" ] || python3 "$here/window_regions.py" snapshot "$prefix.json" "${window[@]}"
  table=$(measure_window "$1" "$app")
  echo "$table"
  if [ -n "${WINDOW_BENCH_HEAPS:-}" ]; then
    for pid in "${window[@]}"; do
      case "$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null)" in WebKitWebProc*) ;; *) continue ;; esac
      bash "$here/engine_heaps.sh" "$pid" "$prefix.heaps" || true
    done
  fi
  [ -z "${WINDOW_BENCH_AT_POINT:-}" ] || $WINDOW_BENCH_AT_POINT "$1" "${window[@]}"
  summary+=("$(printf '%-24s %10.1f' "$1" "$(mib "$(echo "$table" | awk -F'\t' '/^parts/ {split($3, kib, " "); print kib[5]}')")")")
}

# The shell's releases (its log's line at each): a point read a few seconds after one finds the
# code pages and heap it trimmed not yet back, which the page and the shell then fault in at rest
# (measured, 7-8 MiB of files and 2-3 MiB of heap in the minute after the cycles); so each point
# says how long before it the last release came.
release_line='let go of what the quiet window does not use'
releases=0; released_at=""
note_release() {
  local seen
  seen=$(grep -c "$release_line" "$log" || true)
  if [ "$seen" -gt "$releases" ]; then releases=$seen; released_at=$(date +%s.%N); fi
}
release_before() {
  if [ -z "$released_at" ]; then echo "shell's releases: none yet"; return; fi
  printf "shell's releases: %d, the last %.1f s before this point\n" "$releases" "$(echo "$(date +%s.%N) - $released_at" | bc -l)"
}

summary=()
measured=0
for _ in $(seq 6000); do
  kill -0 "$app" 2>/dev/null || { echo "korvane ended early:"; cat "$log"; exit 1; }
  if grep -q '"bench_failed"' "$log"; then echo "the walk failed:"; grep -o '"bench_failed":"[^"]*"' "$log"; exit 1; fi
  note_release
  mapfile -t points < <(grep -o '"bench_point":.*}' "$log" || true)
  while [ "$measured" -lt "${#points[@]}" ]; do
    line="${points[$measured]}"
    name=$(echo "$line" | sed 's/^"bench_point":"\([^"]*\)".*/\1/')
    release=$(release_before)
    measure "${WINDOW_BENCH_LABEL:-}$name"
    echo "$release"
    echo "page: ${line#*\",}"
    measured=$((measured + 1))
  done
  grep -q '"bench_done"' "$log" && break
  sleep 0.1
done
grep -q '"bench_done"' "$log" || { echo "the walk did not finish:"; tail -n 40 "$log"; exit 1; }
grep -o '"tab_open_ms":{[^}]*}' "$log" | sed "s/^/${WINDOW_BENCH_LABEL:-}/" || true
echo "== total PSS (MiB) at each point"
printf '%s\n' "${summary[@]}"
# growth_between <point> <point> <the second's name>: where the window grew between the two points,
# by region and, for the web process, by engine heap (what each of them snapshotted).
growth_between() {
  if [ -f "$1.json" ] && [ -f "$2.json" ]; then
    echo "== where the window grew from idle to $3 (MiB; files whole per process, anonymous PSS)"
    python3 "$here/window_regions.py" diff "$1.json" "$2.json"
  fi
  if [ -s "$1.heaps" ] && [ -s "$2.heaps" ]; then
    echo "== the web process's engine heaps from idle to $3"
    python3 "$here/engine_heaps.py" diff "$1.heaps" "$2.heaps"
  fi
}
if [ -n "$point_idle" ] && [ -n "$point_cycles" ] && [ "$point_cycles" != "$point_last" ]; then
  growth_between "$point_idle" "$point_cycles" "just after the cycles' quiet spell"
fi
[ -z "$point_idle" ] || [ -z "$point_last" ] || growth_between "$point_idle" "$point_last" "\"$point_last_name\""
