#!/bin/sh
# The batch's program, as built, loads no library of a desktop: no Qt, X11
# (nor its xcb and X* client libraries), EGL, GL, fontconfig or xkbcommon, so
# that a node without a display needs none of them.
# Usage: gui_libraries_test.sh BATCH_PROGRAM [WINDOW_PROGRAM]
# With the window's program, which needs them, the same check must find them.
set -eu
gui='^lib(Qt[0-9]|X11|X[a-z]|xcb|EGL|GL|OpenGL|fontconfig|xkbcommon)'

libraries() {  # the names ldd lists for a program
  ldd "$1" | awk '{ print $1 }' | sed 's|.*/||'
}

batch=$(libraries "$1") || { echo "ldd cannot read $1"; exit 1; }
# ldd must have listed what the program does need, or the check says nothing.
echo "$batch" | grep -q '^libtiff\.' || { echo "ldd lists no libtiff for $1:"; echo "$batch"; exit 1; }
if found=$(echo "$batch" | grep -E "$gui"); then
  echo "$1 loads libraries of a desktop:"
  echo "$found"
  exit 1
fi
echo "$1 loads: $(echo "$batch" | tr '\n' ' ')"

if [ -n "${2-}" ]; then
  window=$(libraries "$2") || { echo "ldd cannot read $2"; exit 1; }
  for expected in '^libQt6Gui' '^libEGL|^libGL|^libOpenGL' '^libfontconfig' '^libxkbcommon|^libX11|^libxcb'; do
    echo "$window" | grep -qE "$expected" || { echo "the check finds no $expected in $2: $window"; exit 1; }
  done
fi
echo ok
