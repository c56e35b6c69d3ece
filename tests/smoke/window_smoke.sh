#!/usr/bin/env bash
# Starts the real korvane window under Xvfb and waits until the embedded page has
# loaded and its script has called the back end; then closes it with SIGTERM.
set -euo pipefail
korvane="$1"
work=$(mktemp -d)
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/project" "$work/home"
HOME="$work/home" DISPLAY="$display" KORVANE_LOG=info,korvane_lib::commands=debug NO_COLOR=1 \
  "$korvane" --path "$work/project" >"$work/out.log" 2>&1 &
app=$!

loaded=no
for _ in $(seq 300); do
  if grep -q "front end loaded: korvane://localhost/index.html" "$work/out.log" &&
     grep -q "get_initial_path" "$work/out.log"; then loaded=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ "$loaded" != yes ]; then
  echo "the page did not load; korvane printed:"; cat "$work/out.log"; exit 1
fi
kill -TERM "$app"
code=0; wait "$app" || code=$?
[ "$code" -eq 0 ] || { echo "korvane exited with $code"; cat "$work/out.log"; exit 1; }
echo "window smoke: page loaded and called the back end"
