#!/usr/bin/env bash
# Sets up, builds (optimised) the window, the batch and the metafile worker,
# installs them with their manual pages and completion into build/install,
# and opens the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMORVASK_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)"
prefix=$root/build/install
cmake --install "$root/build/release" --prefix "$prefix" >/dev/null
cat <<EOT
Installed into $prefix. For the batch command, its manual page and its
completion (bash-completion does not look in this prefix by itself):
  export PATH="$prefix/bin:\$PATH"
  source "$prefix/share/bash-completion/completions/morvask55-batch"
Opening the window.
EOT
exec "$prefix/bin/morvask55"
