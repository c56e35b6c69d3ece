# Sourced by the window benchmarks: a window's processes' memory, split where it lies: the
# malloc heap, other anonymous memory (the JavaScript heap, WebKit's allocators), graphics
# buffers (proportional set size, PSS) and the files mapped (code, fonts), counted whole and
# once for the window, so the figure does not move with other WebKit programs on the machine
# (window_parts.py).

descendants() { local p; for p in $(pgrep -P "$1" || true); do echo "$p"; descendants "$p"; done; }

# The window's processes: the program and the WebKit processes it started, not its agents.
window_pids() {
  echo "$1"
  local pid
  for pid in $(descendants "$1"); do
    case "$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null)" in WebKit*) echo "$pid" ;; esac
  done
}

mib() { echo "$1 / 1024" | bc -l; }

# measure_window <label> <pid>: a table of the window's processes and their parts, then a
# line "parts<TAB>label<TAB>heap anon gfx files total" (KiB) for scripts that compare. The
# files' part is counted as if the window ran alone (window_parts.py): each process's row
# shows its resident file pages whole, the total counts each page once for the window.
measure_window() {
  local label="$1" pid name heap anon gfx files frames names=() lines
  echo "== $label (load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-24s %10s\n' process mib
  mapfile -t pids < <(window_pids "$2")
  for pid in "${pids[@]}"; do names+=("$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null || echo "?")"); done
  mapfile -t lines < <(python3 "$(dirname "${BASH_SOURCE[0]}")/window_parts.py" "${pids[@]}")
  local at=0
  for line in "${lines[@]}"; do
    read -r pid heap anon gfx files frames <<< "$line"
    if [ "$pid" = total ]; then break; fi
    printf '%-24s %10.1f  (heap %.1f, anon %.1f, gfx %.1f, files %.1f)\n' "${names[$at]}" \
      "$(mib $((heap + anon + gfx + files)))" "$(mib "$heap")" "$(mib "$anon")" "$(mib "$gfx")" "$(mib "$files")"
    at=$((at + 1))
  done
  local total=$((heap + anon + gfx + files))
  printf '%-24s %10.1f  (files counted once for the window%s)\n' total "$(mib "$total")" \
    "$([ "$frames" = yes ] || echo "; no page frames readable, so PSS: not as if alone")"
  printf 'parts\t%s\t%d %d %d %d %d\n' "$label" "$heap" "$anon" "$gfx" "$files" "$total"
  printf 'cpu\t%s\t%s\n' "$label" "$(cpu_ticks "${pids[@]}")"
}

# cpu_ticks <pid>...: the processor time the processes have used so far (user and system,
# in clock ticks), so two points show what the window spent between them, at rest too.
cpu_ticks() {
  local pid total=0 fields
  for pid in "$@"; do
    fields=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    read -r -a stat <<< "$fields"
    total=$((total + stat[11] + stat[12]))
  done
  echo "$total"
}

# start_xvfb <folder>: a virtual display of the window's size; sets xvfb (its pid) and display.
start_xvfb() {
  exec 3> "$1/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$1/display")"
}
