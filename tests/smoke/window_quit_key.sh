#!/usr/bin/env bash
# Starts the real korvane window under Xvfb on a fresh git repository and presses the key its
# File menu shows for Exit (Ctrl+Q) with a real key event from the display (xdotool): the app
# must end by itself, cleanly, with its window's focus on the page (the web view), where a
# shortcut the window does not take itself would be the page's. Skips (77) where there is no
# display server or xdotool.
set -euo pipefail
korvane="$1"
out="${2:-$PWD/window_quit_key}"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "no Xvfb or xdotool: skipped"; exit 77; }
mkdir -p "$out"
work=$(mktemp -d)
. "$(dirname "$0")/window_session.sh"
app=""; xvfb=""
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

start_own_display
make_smoke_project
log="$out/korvane.log"
rm -f "$log" "$out"/*.png
: > "$log"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" DISPLAY="$display" KORVANE_LOG=info NO_COLOR=1 \
  "$korvane" --path "$work/project" >"$log" 2>&1 &
app=$!

# The key is pressed once the page has loaded and the window holds the display's focus.
deadline=$((SECONDS + 300))
until grep -q '\[shell\] page booted' "$log"; do
  kill -0 "$app" 2>/dev/null || { echo "FAILED: korvane ended before its page loaded"; cat "$log"; exit 1; }
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAILED: the page never loaded"; cat "$log"; exit 1; }
  sleep 0.1
done
window=$(DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$app" | head -n1)
DISPLAY="$display" xdotool windowfocus --sync "$window"
DISPLAY="$display" import -window root "$out/before-quit-key.png" 2>/dev/null || true
DISPLAY="$display" xdotool key --clearmodifiers ctrl+q

# The app ends by itself; this bound only ends a run where the key did nothing.
code=""
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ]; do
  if ! kill -0 "$app" 2>/dev/null; then code=0; wait "$app" || code=$?; break; fi
  sleep 0.1
done
if [ -z "$code" ]; then
  DISPLAY="$display" import -window root "$out/after-quit-key.png" 2>/dev/null || true
  echo "FAILED: Ctrl+Q did not end the app"; cat "$log"; exit 1
fi
app=""
[ "$code" -eq 0 ] || { echo "FAILED: korvane exited with $code after Ctrl+Q"; cat "$log"; exit 1; }
echo "window quit key: Ctrl+Q ended the app cleanly"
