#!/usr/bin/env bash
# Runs a built fuzzer for a bounded time over a copy of its corpus:
# run_fuzzer.sh <fuzzer> <seconds> <corpus folder> [more libFuzzer flags...]. Exits non-zero
# on any failure and keeps the failing input and the log (the folder is printed).
set -euo pipefail
fuzzer="$1"; seconds="$2"; corpus="$3"; shift 3
work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-fuzz.XXXXXX")"
keep=0
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$work/corpus"
cp "$corpus"/* "$work/corpus/"
status=0
"$fuzzer" -max_total_time="$seconds" "$@" -artifact_prefix="$work/" "$work/corpus" 2>"$work/fuzz.log" || status=$?
if [ "$status" != 0 ]; then
  keep=1
  tail -n 60 "$work/fuzz.log" >&2
  echo "run_fuzzer: FAILED (status $status); inputs and logs kept in $work" >&2
  exit 1
fi
tail -n 3 "$work/fuzz.log" >&2
echo "run_fuzzer: $(basename "$fuzzer") passed" >&2
