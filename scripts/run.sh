#!/usr/bin/env bash
# Sets up, builds (optimised) and opens the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMORVASK_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target morvask55 -j"$(nproc)"
exec "$root/build/release/main/morvask55"
