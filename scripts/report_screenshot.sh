#!/usr/bin/env bash
# Makes docs/report.png again: the batch's report of a small book of eight
# pages with two bad ones planted in it (a blank page and a negative page),
# as headless Chromium shows it from its file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh" test
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMORVASK_TESTS=ON >/dev/null
cmake --build "$root/build/release" --target morvask55-batch -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tests/report/report_book.py" "$work/book" small >/dev/null
(cd "$work/book" && "$root/build/release/main/morvask55-batch" --grid otsu --report report/ --out done/ scans/)
sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)  # Chromium's sandbox refuses root
mkdir -p "$root/docs"
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1100,1000 \
  --screenshot="$root/docs/report.png" "file://$work/book/report/index.html" 2>/dev/null
echo "written: docs/report.png"
