#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
jobs=$(nproc)

cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DMORVASK_SANITIZE=ON >/dev/null
cmake --build "$root/build/asan" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs"
