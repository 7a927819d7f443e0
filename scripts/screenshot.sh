#!/usr/bin/env bash
# Makes docs/screenshot.png again: the program on a virtual X server of its
# own opens a synthetic scan, runs an analysis, retunes one cell, and its
# window is grabbed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh" test
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMORVASK_TESTS=ON >/dev/null
cmake --build "$root/build/release" --target make_screenshot -j"$(nproc)"
mkdir -p "$root/docs"
"$root/build/release/tests/e2e/make_screenshot" "$root/docs/screenshot.png"
echo "written: docs/screenshot.png"
