#!/usr/bin/env bash
# Starts the program on a virtual X server of its own under a real window
# manager (openbox), waits until the window manager manages its window "Form1",
# closes the window through the window manager as a click on its close button
# does, and checks that the program then ends with status 0. Every wait is
# bounded, with room for a sanitized build on a loaded machine.
# Usage: run_smoke.sh <program>
set -uo pipefail
program=$1

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill -KILL "$program_pid" 2>/dev/null
  [[ -n "$wm_pid" ]] && kill -TERM "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  for log in "$work"/*.log; do
    [[ -s "$log" ]] && { echo "--- ${log##*/}" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
running() { kill -0 "$1" 2>/dev/null; }
managed() { wmctrl -l | grep -qE ' Form1$'; }

# The server picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 60 test -s "$work/display" || fail "Xvfb gave no display number within 60 s"
display=$(tr -d '[:space:]' <"$work/display")
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

# openbox reads its own configuration from a home of its own, not the user's.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_until 60 wmctrl -m || fail "the window manager did not start within 60 s"

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 120 managed || fail "no managed window named Form1 within 120 s"
running "$program_pid" || fail "the program ended before its window was closed"

# One close as a person clicks the button; a request the program has not
# acted on 10 s later is repeated, as a person would click again.
closed=no
for _ in $(seq 12); do
  wmctrl -c Form1 || fail "the window manager could not be asked to close Form1"
  if ! wait_until 10 eval '! running "$program_pid"'; then continue; fi
  closed=yes
  break
done
[[ $closed == yes ]] || fail "the program still runs 120 s after its window was asked to close"
wait "$program_pid"
status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "smoke: Form1 shown and closed, exit status 0"
