# Shared by the install tests, sourced with the test's arguments:
#   source install_helpers.sh BUILD_DIR SOURCE_DIR
# Sets build_dir, source_dir and work, a temporary folder that is also the
# current one and is removed at exit, after on_exit, which a test may define.
build_dir=$1
source_dir=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# For a test that cannot run here: CTest counts status 77 as skipped.
skip() {
  echo "SKIP: $*"
  exit 77
}

# Whether something listens on a port of the loopback.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Ends a process that this test started: SIGTERM, up to 10 s, then SIGKILL.
stop_pid() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null
}

on_exit() { :; }
work=$(mktemp -d) || fail "no work folder"
trap 'on_exit; rm -rf "$work"' EXIT
cd "$work" || fail "no work folder"

# cmake --install of the build folder into a prefix.
install_into() {
  cmake --install "$build_dir" --prefix "$1" >>"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
}

# The files under a prefix, relative to it, sorted.
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }

# The files installed, or those of one package: "PACKAGE PATH" lines.
installed_files() {  # [package]
  awk -v package="${1-}" 'package == "" || $1 == package { print $2 }' "$here/installed_files.txt" | LC_ALL=C sort
}

expect_installed_files() {  # prefix what
  local listed
  listed=$(installed_files)
  diff <(echo "$listed") <(files_under "$1") >&2 || fail "$2: not the files expected (< expected, > found)"
}

# Pictures from the repository's own samples.
sample_pictures() { ls "$source_dir"/fuzz/corpus/fuzz_bmp/*.bmp; }

# The README's command and output blocks, each a file FOLDER/N: the lines
# indented by four spaces, without the indent, N from 1 in the README's order.
readme_blocks() {  # folder
  mkdir -p "$1" || fail "no folder $1"
  awk -v folder="$1" '/^    / { if (!inside) { n++; inside = 1 } print substr($0, 5) > (folder "/" n); next }
       { if (inside) close(folder "/" n); inside = 0 }' "$source_dir/README.md"
}
