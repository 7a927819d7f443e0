#!/usr/bin/env bash
# CPack's .deb of this build: its name, fields and file list; lintian finds
# no error in it; `dpkg-deb -x` into a temporary folder gives programs that
# run from there.
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
deb=$work/out/morvask55_5_amd64.deb
[[ -f $deb ]] || { ls "$work/out"; fail "no morvask55_5_amd64.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == morvask55 && $(field Version) == 5 && $(field Architecture) == amd64 ]] \
  || fail "package, version or architecture"
[[ $(field Section) == graphics ]] || fail "section $(field Section)"
[[ -n $(field Maintainer) && $(field Description) == *$'\n'* ]] || fail "maintainer or long description missing"
# Worked out from the shared libraries, beside the ones loaded at run time.
for dependency in libqt6widgets6 libqt6svg6 libwmf-0.2-7 libemf2svg1 qt6-qpa-plugins; do
  [[ $(field Depends) == *"$dependency"* ]] || fail "Depends lacks $dependency: $(field Depends)"
done

diff <(sed 's|^|usr/|' "$here/installed_files.txt" | LC_ALL=C sort) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort) >&2 \
  || fail "the package's files are not the installed files under /usr"

# The window's commands, named as it names them.
for caption in "открыть скан" "записать ч/б" "уровни"; do
  [[ $(field Description) == *"“$caption”"* ]] || fail "the description does not name \"$caption\": $(field Description)"
done

lintian --no-tag-display-limit "$deb" >lintian.log 2>&1
if grep -qE '^[EW]: ' lintian.log; then cat lintian.log; fail "lintian reports errors or warnings"; fi
cat lintian.log

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
usr=$work/root/usr
[[ $("$usr/bin/morvask55-batch" --version) == "morvask55-batch 5" ]] || fail "the packaged batch --version"
mapfile -t pictures < <(sample_pictures)
"$usr/bin/morvask55-batch" --level1 150 --whole-picture --out done "${pictures[@]}" 2>batch.log \
  || { cat batch.log; fail "the packaged batch"; }
[[ $(ls done | wc -l) -eq ${#pictures[@]} ]] || fail "the packaged batch did not convert every picture"
# The window without a file runs until stopped (status 124 from timeout),
# where a missing library or plugin would end it at once.
QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/morvask55" >window.log 2>&1
status=$?
[[ $status -eq 124 ]] || { cat window.log; fail "the packaged window ended with status $status"; }
# So does the window given a scan to open, and --version ends it at once.
QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/morvask55" "${pictures[0]}" >window.log 2>&1
status=$?
[[ $status -eq 124 ]] || { cat window.log; fail "the packaged window given a scan ended with status $status"; }
[[ $("$usr/bin/morvask55" --version) == "morvask55 5" ]] || fail "the packaged window --version"
echo "package: name, fields, files and lintian as expected; its programs run"
