#!/usr/bin/env bash
# The web engine's allocator's own account of a live process (libpas, which serves the engine's
# malloc, its per-type heaps of page objects and the script heap's blocks): for each heap, the
# bytes its objects take and the bytes it keeps committed, so a window's anonymous memory can be
# told apart into what is in use and the free room of pages it cannot hand back (a page goes back
# only once every object in it is freed). Reads from /proc cannot tell these apart: both are
# resident, written pages.
# The engine publishes no call for it: gdb calls its status reporter in the process (exported,
# though not in the engine's headers), holding the allocator's lock as the reporter requires,
# and writes the report to a file. The process stands still meanwhile (a second or two).
# Not a test, nor for a builder's window: a bench's diagnosis (window_memory.sh, WINDOW_BENCH_HEAPS).
# Run: engine_heaps.sh <pid> <report file>
set -euo pipefail
pid="$1"
report="$2"
: > "$report"
# A call that fails (the engine changed) ends in its frame being unwound, not in the process ending.
timeout 120 gdb -q -batch -p "$pid" \
  -ex 'set pagination off' -ex 'set unwindonsignal on' \
  -ex "set \$fd = (int)open(\"$report\", 01|0100|01000, 0644)" \
  -ex 'set $stream = (void*)malloc(64)' \
  -ex 'call ((void(*)(void*,int))pas_fd_stream_construct)($stream, $fd)' \
  -ex 'set *(unsigned*)&pas_status_reporter_enabled = 2' \
  -ex 'call ((void(*)(void*))pas_lock_lock_slow)(&pas_heap_lock)' \
  -ex 'call ((void(*)(void*))pas_status_reporter_dump_everything)($stream)' \
  -ex 'set *(char*)&pas_heap_lock = 0' \
  -ex 'set *(unsigned*)&pas_status_reporter_enabled = 0' \
  -ex 'call (void)free($stream)' -ex 'call (int)close($fd)' -ex detach >/dev/null 2>&1 || true
[ -s "$report" ] || { echo "engine_heaps.sh: no report from $pid (no gdb, or the engine's reporter is gone)" >&2; exit 1; }
