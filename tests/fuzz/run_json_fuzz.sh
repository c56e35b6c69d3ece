#!/usr/bin/env bash
# Fuzzes a reader for a bounded time: run_json_fuzz.sh [seconds] [family] (default 30, json).
# Families: json (the codec), task_state, review, front_matter (the record readers),
# config (the config.yaml reader and writer).
# For runs by hand (the test run uses the fuzzers of the main build through run_fuzzer.sh).
# Builds the target from the codec sources into a temporary folder: with clang's libFuzzer
# when clang++ can compile the codec, else with g++ and a replay-and-mutate driver, both
# under AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure and
# keeps the failing input (the folder is printed).
set -euo pipefail

seconds="${1:-30}"
family="${2:-json}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
shopt -s nullglob
case "$family" in
  json) target="$here/json_fuzz_target.cpp"; corpus="$here/corpus"; family_sources=(); libs=() ;;
  task_state) target="$here/task_state_fuzz_target.cpp"; corpus="$here/corpus_task_state"
    family_sources=("$root"/src/records/task_state/*.cpp "$root"/src/records/review/*.cpp); libs=() ;;
  review) target="$here/review_fuzz_target.cpp"; corpus="$here/corpus_review"
    family_sources=("$root"/src/records/review/*.cpp); libs=() ;;
  front_matter) target="$here/front_matter_fuzz_target.cpp"; corpus="$here/corpus_front_matter"
    family_sources=("$root"/src/base/yaml/*.cpp "$root"/src/records/yaml_record/*.cpp "$root"/src/records/front_matter/*.cpp)
    libs=(-lyaml) ;;
  config) target="$here/config_fuzz_target.cpp"; corpus="$here/corpus_config"
    family_sources=("$root"/src/base/yaml/*.cpp "$root"/src/records/yaml_record/*.cpp
      "$root"/src/store/session_cap/*.cpp "$root"/src/store/config/config_file.cpp "$root"/src/store/config/config_validate.cpp
      "$root"/src/store/config/config_input.cpp "$root"/src/store/config/config_input_convert.cpp)
    libs=(-lyaml) ;;
  *) echo "run_json_fuzz: unknown family $family" >&2; exit 2 ;;
esac
work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-json-fuzz.XXXXXX")"
keep=0
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

sources=("$root"/src/base/codec/*.cpp "$root"/src/base/*.cpp "${family_sources[@]}")
sanitizers="address,undefined"
common=(-I "$root/src" -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all)

# Compiles each source to an object in parallel; $1 = compiler, rest = flags.
compile_all() {
  local compiler="$1"; shift
  local pids=() i=0 src
  for src in "${sources[@]}" "$target" "$@"; do
    [ -f "$src" ] || continue
    "$compiler" "${flags[@]}" -c "$src" -o "$work/obj.$i.o" 2>"$work/build.$i.log" &
    pids+=($!)
    i=$((i + 1))
  done
  local ok=0 pid
  for pid in "${pids[@]}"; do wait "$pid" || ok=1; done
  cat "$work"/build.*.log >>"$work/build.log" 2>/dev/null || true
  rm -f "$work"/build.*.log
  return $ok
}

runner=""
# clang 14 with libstdc++ 12 has no std::expected: probe once instead of failing on every source.
clang_has_expected() {
  printf '#include <expected>\nstd::expected<int, int> probe;\n' |
    clang++ -std=c++2b -x c++ -fsyntax-only - >/dev/null 2>&1
}
if command -v clang++ >/dev/null 2>&1 && ! clang_has_expected; then
  echo "run_json_fuzz: clang++ has no std::expected here; using the g++ driver" >&2
elif command -v clang++ >/dev/null 2>&1; then
  flags=(-std=c++2b "${common[@]}" -fsanitize=fuzzer-no-link,$sanitizers)
  if compile_all clang++ && clang++ -fsanitize=fuzzer,$sanitizers "$work"/obj.*.o "${libs[@]}" -o "$work/json_fuzz" \
       2>>"$work/build.log"; then
    runner=libfuzzer
  else
    reason="$(grep -m1 'error:' "$work/build.log" || true)"
    echo "run_json_fuzz: clang++ cannot build the codec (${reason:-see its log}); using the g++ driver" >&2
    rm -f "$work"/obj.*.o "$work/build.log"
  fi
fi
if [ -z "$runner" ]; then
  flags=(-std=c++23 "${common[@]}" -fsanitize=$sanitizers)
  if ! compile_all g++ "$here/fuzz_driver.cpp" || \
     ! g++ -fsanitize=$sanitizers "$work"/obj.*.o "${libs[@]}" -o "$work/json_fuzz" 2>>"$work/build.log"; then
    cat "$work/build.log" >&2
    echo "run_json_fuzz: build failed" >&2
    exit 2
  fi
  runner=driver
fi

echo "run_json_fuzz: $family, $runner for ${seconds}s" >&2
extra=()
if [ "$runner" = libfuzzer ]; then extra=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1); fi
status=0
"$here/run_fuzzer.sh" "$work/json_fuzz" "$seconds" "$corpus" "${extra[@]}" || status=$?
if [ "$status" != 0 ]; then
  # The built fuzzer stays too, to replay the kept input with.
  keep=1
  echo "run_json_fuzz: FAILED; the fuzzer is kept in $work" >&2
  exit 1
fi
echo "run_json_fuzz: passed" >&2
