#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, the tree then moved elsewhere:
# the files expected and no others; the batch converts pictures as the build
# folder's batch does and draws a metafile through the installed worker; the
# window opens a metafile through it; the manual pages render without
# warnings; the desktop entry is valid; the uninstall target removes exactly
# what was installed.
# Usage: installed_tree_test.sh BUILD_DIR SOURCE_DIR WINDOW_TEST
set -uo pipefail
window_test=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

install_into "$work/first"
mv "$work/first" "$work/moved" || fail "moving the installed tree"
prefix=$work/moved
expect_installed_files "$prefix" "the installed tree"
[[ -x $prefix/bin/morvask55 && -x $prefix/bin/morvask55-batch && -x $prefix/libexec/morvask55/morvask55-metafile ]] \
  || fail "the programs are not executable"

# ---- The batch, from the moved tree ----------------------------------------
[[ $("$prefix/bin/morvask55-batch" --version) == "morvask55-batch 5" ]] || fail "installed batch --version"
mapfile -t pictures < <(sample_pictures)
"$build_dir/main/morvask55-batch" --level1 150 --whole-picture --out built "${pictures[@]}" 2>/dev/null \
  || fail "the build folder's batch"
"$prefix/bin/morvask55-batch" --level1 150 --whole-picture --out installed "${pictures[@]}" 2>installed.log \
  || { cat installed.log; fail "the installed batch"; }
diff -r built installed || fail "the installed batch's results differ from the build folder's"
[[ $(ls installed | wc -l) -eq ${#pictures[@]} ]] || fail "not every picture was converted"

# A metafile opens through the worker (and then, as in the window, cannot be
# analysed); without the worker it would not open at all.
emf=$source_dir/fuzz/corpus/fuzz_emf/shapes.emf
"$prefix/bin/morvask55-batch" --level1 150 --whole-picture --out metafile "$emf" 2>metafile.log
grep -q 'Can only modify an image if it contains a bitmap' metafile.log \
  || { cat metafile.log; fail "the installed batch did not open a metafile through the installed worker"; }

# ---- The window, from the moved tree, on a virtual X server ------------------
MORVASK55_INSTALLED=$prefix/bin/morvask55 "$window_test" || fail "the installed window"

# ---- Manual pages, desktop entry ------------------------------------------
for page in morvask55 morvask55-batch; do
  file=$prefix/share/man/man1/$page.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$page.txt") || fail "man -l $page"
  [[ -z $warnings ]] || fail "$page(1) renders with warnings: $warnings"
  # man finds the pages from the PATH entry of the prefix, as for a user.
  [[ $(PATH=$prefix/bin:/usr/bin:/bin MANPATH= man -w "$page") == "$file" ]] || fail "man -w $page"
done
# Every option of the batch is in its page.
for option in $("$prefix/bin/morvask55-batch" --help | sed -nE 's/^ +(--[a-z0-9-]+).*/\1/p'); do
  grep -q -- "$option" morvask55-batch.txt || fail "morvask55-batch(1) lacks $option"
done
for section in "EXIT STATUS" "SETTINGS FILE" EXAMPLES; do
  for page in morvask55 morvask55-batch; do
    grep -q "^$section" "$page.txt" || fail "$page(1) lacks $section"
  done
done
# The captions' legend: each caption with its English meaning.
while IFS='|' read -r caption meaning; do
  grep -A1 -F "$caption" morvask55.txt | grep -q -F "$meaning" || fail "morvask55(1): no \"$meaning\" for \"$caption\""
done <<'CAPTIONS'
записать настройки|save settings
открыть настройки|open settings
открыть скан|open a scan
записать ч/б|save black and white
просмотр|view: show the result at actual size
ч/б|black/white
версия5|version 5
CAPTIONS
desktop=$prefix/share/applications/morvask55.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# It opens the scan kinds it lists, a file given on the command line.
grep -qxF 'Exec=morvask55 %f' "$desktop" || fail "the desktop entry's Exec takes no file"
for type in image/png image/tiff image/jpeg image/bmp; do
  grep -qE "^MimeType=(.*;)?$type;" "$desktop" || fail "the desktop entry lacks $type"
done
for caption in "открыть скан" "записать ч/б" "уровни"; do
  grep -q "^Comment=.*$caption" "$desktop" || fail "the desktop entry does not name \"$caption\""
  grep -qF "$caption" morvask55.txt || fail "morvask55(1) does not name \"$caption\""
done
grep -q -- '--help' morvask55.txt && grep -q -- '--version' morvask55.txt || fail "morvask55(1) lacks --help or --version"
[[ $("$prefix/bin/morvask55" --version) == "morvask55 5" ]] || fail "installed window --version"

# ---- Uninstall ------------------------------------------------------------
# Into a prefix that holds a file of its own, which must stay.
mkdir -p "$work/second/share/applications" && echo keep >"$work/second/share/applications/other.desktop"
install_into "$work/second"
cmake --build "$build_dir" --target uninstall >uninstall.log 2>&1 || { cat uninstall.log; fail "uninstall"; }
[[ $(files_under "$work/second") == "share/applications/other.desktop" ]] \
  || { files_under "$work/second"; fail "uninstall left files, or removed the prefix's own"; }
[[ ! -e $work/second/libexec/morvask55 && ! -e $work/second/share/doc/morvask55 ]] \
  || fail "uninstall left the program's own folders"
echo "installed tree: files, batch, window, manual pages, desktop entry and uninstall as expected"
