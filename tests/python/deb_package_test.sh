#!/usr/bin/env bash
# The module's .deb, python3-morvask55, which CPack's DEB generator makes
# beside the programs' packages: its name, fields and files; lintian finds no error or
# warning in it; unpacked (`dpkg-deb -x`), its module imports from Debian's
# folder for it and binarizes.
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../install" && pwd)
source "$here/install_helpers.sh"
# The sanitizers' runtime, preloaded for the module of a sanitized build, is
# for the interpreter only: under it, CPack's tools do not end.
preload=${LD_PRELOAD-}
unset LD_PRELOAD

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
deb=$work/out/python3-morvask55_5_amd64.deb
[[ -f $deb ]] || { ls "$work/out"; fail "no python3-morvask55_5_amd64.deb"; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == python3-morvask55 && $(field Version) == 5 && $(field Section) == python ]] \
  || fail "package, version or section"
for dependency in python3-numpy python3-pil libtiff6; do
  [[ $(field Depends) == *"$dependency"* ]] || fail "Depends lacks $dependency: $(field Depends)"
done
# The module is the batch's steps over the codecs: nothing of a desktop.
if grep -qiE 'qt|x11|xcb|egl|libgl|opengl|fontconfig|xkbcommon' <<<"$(field Depends)"; then
  fail "the module depends on a desktop's package: $(field Depends)"
fi
dist=usr/lib/python3/dist-packages/morvask55
expected="$dist/__init__.py $dist/__init__.pyi $dist/_morvask55.cpython-311-x86_64-linux-gnu.so $dist/ocrmypdf.py"
expected+=" $dist/py.typed usr/share/doc/python3-morvask55/changelog.gz usr/share/doc/python3-morvask55/copyright"
[[ $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ') == "$expected " ]] \
  || { dpkg-deb -c "$deb"; fail "not the module's files"; }

lintian --tag-display-limit 0 "$deb" >lintian.log 2>&1
if grep -qE '^[EW]: ' lintian.log; then cat lintian.log; fail "lintian reports errors or warnings"; fi

dpkg-deb -x "$deb" root || fail "dpkg-deb -x"
LD_PRELOAD=$preload PYTHONPATH=$work/root/usr/lib/python3/dist-packages /usr/bin/python3 - "$work/root" <<'PY' || fail "the packaged module"
import sys
import numpy
import morvask55
assert morvask55.__file__.startswith(sys.argv[1]), morvask55.__file__
page = numpy.full((60, 80), 220, numpy.uint8)
page[20:30, 10:70:3] = 30  # strokes like a line of text
ink = morvask55.binarize(page) == 0
assert (ink == (page == 30)).all(), "not the page's ink"
PY
echo "python3-morvask55: name, fields, files and lintian as expected; its module runs"
