# Sourced by the window benchmarks: the proportional set size (PSS, /proc/<pid>/smaps) of a
# window's processes, split where it lies: the malloc heap, other anonymous memory (the
# JavaScript heap, WebKit's allocators), graphics buffers and the files mapped (code, fonts).
# The files' part is shared with every other process mapping the same libraries, so it
# shrinks while another WebKit window runs on the machine: compare runs made alone.

# "heap anon gfx files" in KiB for one process.
pss_parts_kib() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; kind = name == "" ? "anon" : name == "[heap]" ? "heap" : name ~ /^\/(dev|memfd:)|^\/drm|^\/SYSV/ ? "gfx" : name ~ /^\// ? "files" : "anon" }
       /^Pss:/ { sum[kind] += $2 }
       END { printf "%d %d %d %d\n", sum["heap"], sum["anon"], sum["gfx"], sum["files"] }' "/proc/$1/smaps" 2>/dev/null ||
    echo "0 0 0 0"
}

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
# line "parts<TAB>label<TAB>heap anon gfx files total" (KiB) for scripts that compare.
measure_window() {
  local label="$1" pid name heap anon gfx files sum=(0 0 0 0)
  echo "== $label (load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-24s %10s\n' process pss_mib
  for pid in $(window_pids "$2"); do
    name=$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null || echo "?")
    read -r heap anon gfx files < <(pss_parts_kib "$pid")
    sum=($((sum[0] + heap)) $((sum[1] + anon)) $((sum[2] + gfx)) $((sum[3] + files)))
    printf '%-24s %10.1f  (heap %.1f, anon %.1f, gfx %.1f, files %.1f)\n' "$name" \
      "$(mib $((heap + anon + gfx + files)))" "$(mib "$heap")" "$(mib "$anon")" "$(mib "$gfx")" "$(mib "$files")"
  done
  local total=$((sum[0] + sum[1] + sum[2] + sum[3]))
  printf '%-24s %10.1f\n' total "$(mib "$total")"
  printf 'parts\t%s\t%d %d %d %d %d\n' "$label" "${sum[@]}" "$total"
}

# start_xvfb <folder>: a virtual display of the window's size; sets xvfb (its pid) and display.
start_xvfb() {
  exec 3> "$1/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$1/display")"
}
