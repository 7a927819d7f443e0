#!/usr/bin/env bash
# Starts the program on a virtual X server of its own, waits for its window
# "Form1", asks the window to close as a window manager would, and checks that
# the program then ends with status 0. Every wait is bounded.
# Usage: run_smoke.sh <program> <close_window helper>
set -uo pipefail
program=$1
close_window=$2

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill -KILL "$program_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  exit 1
}

# The server picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
display=$(tr -d '[:space:]' <"$work/display")
[[ -n "$display" ]] || fail "Xvfb gave no display number"
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

"$program" &
program_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[[ -n "$window" ]] || fail "no window named Form1 within 30 s"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window was closed"

# A request sent in the first moments after the window is mapped is at times
# never delivered to the program, so it is repeated every 2 s, as a person
# would click the close button again.
for attempt in $(seq 15); do
  "$close_window" "$window" || fail "could not ask window $window to close"
  for _ in $(seq 20); do
    kill -0 "$program_pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
if kill -0 "$program_pid" 2>/dev/null; then
  fail "the program still runs 30 s after its window was asked to close"
fi
wait "$program_pid"
status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "smoke: Form1 shown and closed, exit status 0"
