#!/usr/bin/env bash
# Starts the real korvane window under Xvfb with the bridge self-test, on a fresh git
# repository (with a bare origin): the app opens on its setting-up view and the
# onboarding is walked by clicks (the agent CLI checked, the project set up and
# studied, Continue, a first task written and opened with its scope agent), then
# the builder's whole road on the main view with no page error (a task created
# with the new-task dialog, its scope
# agent's question answered and both scope passes approved, its phase approved
# with the diff shown, the review approved, the task completed by merge), with
# stand-in agents scripted per role (road-agents/) and a screenshot per stage; a
# task whose agent was started without its card shows that live agent's terminal;
# once the onboarding's set-up result and tool consent are answered, dialogs opened inside the
# settings overlay (the sync log, Remove korvane, cancelled) keep their height and take the
# builder's click and keys (played by the shell), a quick capture typed into the moment it
# reopens keeps every character (closed unsaved), and an idea and a new task typed quickly and
# sent by a click at once keep every key, none landing elsewhere; a fetch failed on purpose (the origin moved
# away and back) announces a toast whose Open sync log shows the log on top of the settings;
# the page boots, calls a command and hears its event through the bridge; a call
# without the window's token and a navigation to file: are refused; the policy
# header reaches the page; every granted read-only shell query answers, bad
# arguments are refused without ending the program, and alert does not block.
# Leaves the screenshots (window-<stage>.png, window.png), the log and the memory
# figures in the output folder (second argument), then closes the window with SIGTERM.
set -euo pipefail
korvane="$1"
out="${2:-$PWD/window_smoke}"
mkdir -p "$out"
work=$(mktemp -d)
. "$(dirname "$0")/window_session.sh"
app=""; xvfb=""
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

# WINDOW_SMOKE_DISPLAY: a display to use in place of one of its own (a bench shares one).
if [ -n "${WINDOW_SMOKE_DISPLAY:-}" ]; then
  display="$WINDOW_SMOKE_DISPLAY"
else
  start_own_display
fi

make_smoke_project
git init -q --bare "$work/origin.git"
git -C "$work/project" remote add origin "$work/origin.git"
git -C "$work/project" push -q origin main
# The stand-in agent CLI, scripted per role: each launch of a role for a task plays that role's
# next run (the scope agent's intent check, then its full scope); the project set-up's three
# extractors each write what their run is judged by.
repo_root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/bin" "$work/roles"
ln -s "$repo_root/tests/tools/fake-claude" "$work/bin/claude"
cp "$(dirname "$0")"/road-agents/*.json "$work/roles/"
steps='[{"print":"window-agent-waiting\r\n"},{"waitForever":true}]'
log="$out/korvane.log"
# The output folder outlives a run: an earlier run's log, still there before the new window's
# redirection opens it, would answer the wait below at once.
rm -f "$log" "$out"/window*.png "$out/measurements.txt"
: > "$log"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" DISPLAY="$display" \
  PATH="$work/bin:$PATH" FAKE_CLAUDE_STEPS="$steps" FAKE_CLAUDE_ROLE_SCRIPTS="$work/roles" FAKE_CLAUDE_RECORD="$work/agent-record.json" \
  KORVANE_LOG=info NO_COLOR=1 KORVANE_BRIDGE_SELFTEST=1 \
  "$korvane" --path "$work/project" >"$log" 2>&1 &
app=$!

# A screenshot of the window at each stage the road logs; the origin taken away (so a fetch
# fails) and given back when the page asks.
shots_taken="$work/shots"
( tail -n +1 -F "$log" 2>/dev/null | grep --line-buffered -oE '\[self-test\] window (shot|origin) [a-z-]*' | while read -r _ _ what name; do
    case "$what $name" in
      "origin away") mv "$work/origin.git" "$work/origin.away" ;;
      "origin back") mv "$work/origin.away" "$work/origin.git" ;;
      shot*) DISPLAY="$display" import -window root "$out/window-$name.png" 2>/dev/null && echo "$name" >> "$shots_taken" ;;
    esac
  done ) >/dev/null 2>&1 &
watcher=$!
# The watcher's pipeline first, then the watcher: its children would otherwise outlive it.
trap 'pkill -P "$watcher" 2>/dev/null || true; kill "$app" "$xvfb" "$watcher" 2>/dev/null || true; rm -rf "$work"' EXIT

# The self-test's waits end at their events, however long a busy machine takes; this bound
# only ends a run that hangs in time to print the log (the self-test names the wait it is in),
# before ctest's own limit (480 s) ends the script unheard.
done_=no
deadline=$((SECONDS + 400))
while [ "$SECONDS" -lt "$deadline" ]; do
  if grep -q '"after_navigation"' "$log"; then done_=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ "$done_" != yes ]; then
  echo "the self-test did not finish; korvane printed:"; cat "$log"; exit 1
fi

failures=0
expect() {
  if ! grep -qF -- "$2" "$log"; then echo "FAILED: $1 (no '$2')"; failures=$((failures + 1)); fi
}
expect "a fresh repository opens on its setting-up view" '"view":"view-setting-up"'
expect "the onboarding is walked by clicks to the first task's scope agent" '"onboarding":"first-task-started"'
expect "the main view shows the workspace frame" '"workspace_frame":true'
expect "the settings overlay's Git sync section chooses merge for finished work" '"completion":"merge"'
expect "a task created with the dialog is walked by clicks to its merge" '"road":"merged"'
if ! git -C "$work/project" show main:src/greeting.txt 2>/dev/null | grep -q "Hello, builder."; then
  echo "FAILED: the task's change is not on main after its merge"; failures=$((failures + 1))
fi
for stage in setting-up first-task scope implementation review release completed; do
  grep -qx "$stage" "$shots_taken" 2>/dev/null || { echo "FAILED: no screenshot of the $stage stage"; failures=$((failures + 1)); }
done
expect "a task whose agent runs, opened afresh, shows that agent's terminal and no Start" '"live_road":"bound"'
expect "the request-changes dialog shows its field and buttons whole" '"changes_dialog":"whole"'
expect "the onboarding's set-up result and tool consent are answered before the window's dialogs are tried" '"onboarding_dialogs":"answered"'
# Dialogs opened inside the settings overlay keep their own height: the sync log its text, Remove
# korvane its name field, which the builder's click and keys fill to unlock the (cancelled) removal.
settings_dialogs=$(grep -oE '"capture":"[^"]*"|"settings_dialogs":\{([^{}]|\{[^{}]*\})*\}' "$log" | head -n2 | tr '\n' ' ' || true)
echo "dialogs inside settings (heights in px) and the capture: ${settings_dialogs:-not reported}"
# The figure named by the second argument within the report's object named by the first.
figure() { grep -oE "\"$1\":\{[^}]*\}" <<<"$settings_dialogs" | grep -oE "\"$2\":[0-9]+" | cut -d: -f2 || true; }
at_least() {
  local value; value=$(figure "$2" "$3")
  if [ -z "$value" ] || [ "$value" -lt "$4" ]; then
    echo "FAILED: $1 ($2 $3 is ${value:-not measured} px, at least $4 px wanted; a collapsed dialog is a 40 px strip)"
    failures=$((failures + 1))
  fi
}
at_least "the sync log opened inside settings has its height" sync_log dialog 120
at_least "the sync log's text inside settings has its height" sync_log content 60
expect "the sync log's text inside settings lies inside it, on top" '"text_shown":true'
at_least "Remove korvane opened inside settings has its height" remove dialog 120
at_least "Remove korvane's 'Type <name> to confirm' field has its height" remove field 16
expect "Remove korvane's name field lies inside it, on top, where a click reaches" '"field_shown":true'
expect "Remove korvane is locked before the name is typed" '"locked_before":true'
expect "typing the project's name into the clicked field enables Remove korvane" '"enabled":true'
expect "every dialog of the settings check closed again (the removal cancelled)" '"left_open":[]'
expect "a failed fetch's toast opens the sync log over the settings, whole and on top" '"from_toast":{"dialog_tall":true,"on_top":true,"settings":true}'
expect "the origin came back and a pull succeeded again" '"origin_back":true'
expect "a quick capture reopened at once keeps every character typed the moment it opens" '"capture":"kept"'
# 110 keys played into the view, then a click on the dialog's send at once: each dialog keeps them all.
typed=$(grep -oE '"typed_then_clicked":\{[^}]*\}' "$log" | head -n1 || true)
echo "typed, then sent by a click: ${typed:-not reported}"
expect "a captured idea typed quickly and saved by a click keeps every key" '"typed_then_clicked":{"capture":"whole"'
expect "a new task typed quickly and created by a click keeps every key" '"new_task":"whole"'
expect "no key typed before a click lands in another field" '"stray":[]'
# Every error the page logs, but the refusal of the self-test's own file: navigation.
page_errors=$(grep -E 'CONSOLE [A-Z]+ ERROR|Unhandled Promise Rejection|TypeError|ReferenceError' "$log" |
  grep -vF 'Not allowed to load local resource: file:///etc/hostname' || true)
if [ -n "$page_errors" ]; then
  echo "FAILED: the page reported an error:"; echo "$page_errors"; failures=$((failures + 1))
fi
expect "the page loads from the app origin" "front end loaded: korvane://localhost/index.html"
expect "the page boots and calls the back end" "[shell] page booted"
expect "a command answers through the bridge" '"echo":{"ok":{"text":"ping"}}'
expect "its event reaches the page" '"event":{"text":"ping"}'
expect "a shell command outside the set is refused" '"acl":{"error":"Command plugin:window|close not allowed by ACL"}'
expect "an unknown command is refused" '"unknown":{"error":"Command no_such_command not found"}'
expect "the window answers its title, the app's own before a project view names it" '"title":{"ok":"korvane"}'
expect "the window answers its size" '"size":{"ok":{"height":'
expect "the window answers its visibility" '"visible":{"ok":true}'
expect "another window label is not found" '"other_window":{"error":"window not found"}'
expect "a standard folder resolves" "\"home\":{\"ok\":\"$work/home/notes\"}"
expect "arguments of the wrong type are refused, not fatal" '"bad_args":{"error":"invalid args for command plugin:dialog|open: '
expect "the page's alert does not block the page" '"alert":"returned"'
expect "a module without meaning here says so" '"tray":{"error":"Command plugin:tray|new is not supported by this shell"}'
expect "the updater of a build without an endpoint and key is off" '"updater":{"error":"Updates are not configured in this build"}'
expect "every granted window, webview, app and path query has an answer" '"unanswered":[]'
if ! grep -qE '"queried":[1-9][0-9]' "$log"; then echo "FAILED: the granted queries were not handed to the self-test"; failures=$((failures + 1)); fi
expect "a message without the token gets no answer" '"tokenless":"no answer"'
expect "the token refusal is logged" "refused a bridge message without the window's token"
expect "the policy header reaches the page" "\"csp\":\"default-src 'self'; script-src 'self'"
expect "the policy is enforced" '"eval":"blocked"'
expect "the page is a secure context" '"secure":true'
expect "a navigation to another origin is refused" "refused navigation uri=https://example.invalid/"
expect "the window stays on the app" '"after_navigation":"korvane://localhost/index.html"'

DISPLAY="$display" import -window root "$out/window.png" || echo "screenshot failed"

# Resident and proportional memory of korvane and its WebKit processes once the road has ended
# (WINDOW_SMOKE_SETTLE seconds after it, 1 by default; the road's bench sets more).
sleep "${WINDOW_SMOKE_SETTLE:-1}"
# A bench's page script (KORVANE_PAGE_SCRIPT) may hold the window for figures of its own
# after the road: until korvane's log shows this text, for at most three minutes.
if [ -n "${WINDOW_SMOKE_HOLD_UNTIL:-}" ]; then
  for _ in $(seq 1800); do grep -qF -- "$WINDOW_SMOKE_HOLD_UNTIL" "$log" && break; sleep 0.1; done
fi
{
  echo "process rss_kib pss_kib"
  for pid in "$app" $(pgrep -P "$app" || true); do
    name=$(tr -d '\0' < "/proc/$pid/comm" 2>/dev/null || echo "?")
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "?")
    echo "$name $rss $pss"
  done
  grep -o 'ms_since_start=[0-9]*' "$log" | head -n1
} > "$out/measurements.txt"
cat "$out/measurements.txt"

kill -TERM "$app"
code=0; wait "$app" || code=$?
app=""
[ "$code" -eq 0 ] || { echo "korvane exited with $code"; cat "$log"; exit 1; }
[ "$failures" -eq 0 ] || { echo "korvane printed:"; cat "$log"; exit 1; }
echo "window smoke: main view reached, page booted, bridge answered, refusals held; screenshot in $out/window.png"
