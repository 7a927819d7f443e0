# Shared by the install tests: failure reports and checks of an installed tree.
# Sourced; expects $here (this folder).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files under a prefix, relative to it, sorted.
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }

expect_installed_files() {  # prefix what
  local listed
  listed=$(LC_ALL=C sort "$here/installed_files.txt")
  diff <(echo "$listed") <(files_under "$1") >&2 || fail "$2: not the files expected (< expected, > found)"
}

# Pictures from the repository's own samples.
sample_pictures() { ls "$source_dir"/fuzz/corpus/fuzz_bmp/*.bmp; }
