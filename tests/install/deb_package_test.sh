#!/usr/bin/env bash
# CPack's .debs of this build: the window's and the batch's (the module's is
# python.debian_package's), their names, fields and file lists; lintian finds no error in either; each unpacked
# alone (`dpkg-deb -x`) into a temporary folder gives programs that run from
# there, and both unpack into one tree without a file in common.
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
window_deb=$work/out/morvask55_5_amd64.deb
batch_deb=$work/out/morvask55-batch_5_amd64.deb
packages="morvask55-batch_5_amd64.deb morvask55_5_amd64.deb python3-morvask55_5_amd64.deb"
[[ $(cd "$work/out" && ls -- *.deb | LC_ALL=C sort | paste -sd ' ') == "$packages" ]] \
  || { ls "$work/out"; fail "not the three packages $packages"; }

field() { dpkg-deb -f "$1" "$2"; }  # deb field
check_package() {  # deb name
  local deb=$1 name=$2
  [[ $(field "$deb" Package) == "$name" && $(field "$deb" Version) == 5 && $(field "$deb" Architecture) == amd64 ]] \
    || fail "$name: package, version or architecture"
  [[ $(field "$deb" Section) == graphics ]] || fail "$name: section $(field "$deb" Section)"
  [[ -n $(field "$deb" Maintainer) && $(field "$deb" Description) == *$'\n'* ]] \
    || fail "$name: maintainer or long description missing"
  diff <(installed_files "$name" | sed 's|^|usr/|') \
       <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort) >&2 \
    || fail "$name: its files are not its installed files under /usr (< expected, > found)"
  lintian --no-tag-display-limit "$deb" >lintian.log 2>&1
  if grep -qE '^[EW]: ' lintian.log; then cat lintian.log; fail "lintian reports errors or warnings on $name"; fi
  cat lintian.log
}
check_package "$window_deb" morvask55
check_package "$batch_deb" morvask55-batch

# Worked out from the shared libraries, beside the ones loaded at run time.
window_depends=$(field "$window_deb" Depends)
for dependency in libqt6widgets6 libqt6svg6 libwmf-0.2-7 libemf2svg1 qt6-qpa-plugins; do
  [[ $window_depends == *"$dependency"* ]] || fail "the window's Depends lacks $dependency: $window_depends"
done
# The batch needs the codecs' libraries and nothing of a desktop; neither
# package needs the other.
batch_depends=$(field "$batch_deb" Depends)
for dependency in libtiff6 libspng0 libjpeg62-turbo libexif12; do
  [[ $batch_depends == *"$dependency"* ]] || fail "the batch's Depends lacks $dependency: $batch_depends"
done
if grep -qiE 'qt|x11|xcb|egl|libgl|opengl|fontconfig|xkbcommon|fonts-|morvask55' <<<"$batch_depends"; then
  fail "the batch depends on a desktop's package or the window: $batch_depends"
fi
[[ $window_depends != *morvask55* ]] || fail "the window depends on the batch: $window_depends"

# The window's commands, named as it names them; the batch's package names its command.
for caption in "открыть скан" "записать ч/б" "уровни"; do
  [[ $(field "$window_deb" Description) == *"“$caption”"* ]] \
    || fail "the window's description does not name \"$caption\": $(field "$window_deb" Description)"
done
[[ $(field "$batch_deb" Description) == *"morvask55-batch"* ]] || fail "the batch's description does not name its command"

# Each alone.
mapfile -t pictures < <(sample_pictures)
dpkg-deb -x "$batch_deb" "$work/batch-root" || fail "dpkg-deb -x the batch"
batch=$work/batch-root/usr/bin/morvask55-batch
[[ $("$batch" --version) == "morvask55-batch 5" ]] || fail "the packaged batch --version"
"$batch" --level1 150 --whole-picture --out done "${pictures[@]}" 2>batch.log \
  || { cat batch.log; fail "the packaged batch"; }
[[ $(ls done | wc -l) -eq ${#pictures[@]} ]] || fail "the packaged batch did not convert every picture"

dpkg-deb -x "$window_deb" "$work/window-root" || fail "dpkg-deb -x the window"
window=$work/window-root/usr/bin/morvask55
# The window without a file runs until stopped (status 124 from timeout),
# where a missing library, plugin or worker would end it at once.
QT_QPA_PLATFORM=offscreen timeout 5 "$window" >window.log 2>&1
status=$?
[[ $status -eq 124 ]] || { cat window.log; fail "the packaged window ended with status $status"; }
# So does the window given a scan to open, and --version ends it at once.
QT_QPA_PLATFORM=offscreen timeout 5 "$window" "${pictures[0]}" >window.log 2>&1
status=$?
[[ $status -eq 124 ]] || { cat window.log; fail "the packaged window given a scan ended with status $status"; }
[[ $("$window" --version) == "morvask55 5" ]] || fail "the packaged window --version"

# Both together: no file is in both.
common=$(comm -12 <(installed_files morvask55) <(installed_files morvask55-batch))
[[ -z $common ]] || fail "files in both packages: $common"
dpkg-deb -x "$window_deb" "$work/both" && dpkg-deb -x "$batch_deb" "$work/both" || fail "dpkg-deb -x both"
diff <(installed_files) <(files_under "$work/both/usr") >&2 || fail "both packages together are not the installed files"
echo "packages: names, fields, files and lintian as expected; the programs of each run alone"
