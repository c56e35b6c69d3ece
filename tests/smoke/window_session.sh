# Sourced by the real-window tests: a display of their own under Xvfb, and a fresh
# project with a home of its own. Both need $work, the test's temporary folder.

# Starts Xvfb on a free display: sets $xvfb (its pid) and $display.
start_own_display() {
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$work/display")"
}

# $work/project, a git repository with one empty commit on main, and $work/home with a git identity.
make_smoke_project() {
  mkdir -p "$work/project" "$work/home"
  printf '[user]\n\tname = Smoke\n\temail = smoke@example.invalid\n[init]\n\tdefaultBranch = main\n' > "$work/home/.gitconfig"
  git -C "$work/project" init -q -b main
  git -C "$work/project" -c user.name=Smoke -c user.email=smoke@example.invalid commit -q --allow-empty -m Start
}
