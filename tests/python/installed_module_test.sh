#!/usr/bin/env bash
# The README's blocks for the Python module, from its text: the component's
# install into ~/.local of a home folder of the test's own (the lines before
# it build what this build folder has built), the PYTHONPATH line, and then,
# with the module from there only, the example on a scan and the plugin's
# options in OCRmyPDF's help.
# Usage: installed_module_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../install" && pwd)
source "$here/install_helpers.sh"

# The README block that begins with $1, without its indent.
block() {
  awk -v first="    $1" '/^    / { if (!inside) { inside = 1; taking = ($0 == first) } if (taking) print substr($0, 5); next }
       { inside = 0; taking = 0 }' "$source_dir/README.md"
}
install_block=$(block "./scripts/setup-debian.sh run")
example_block=$(block "/usr/bin/python3 - <<'PY'")
[[ -n $install_block && -n $example_block ]] || fail "the README has no install or example block of the module"
grep -qxF 'cmake --build build/release --target morvask55_extension -j' <<<"$install_block" \
  || fail "the install block does not build the module's target"

export HOME=$work/home
mkdir -p "$HOME"
install_line=$(grep '^cmake --install ' <<<"$install_block")
[[ -n $install_line ]] || fail "no cmake --install line"
# This build folder stands for build/release, built by the lines before.
bash -e -c "${install_line//build\/release/\"$build_dir\"}" >install.log 2>&1 || { cat install.log; fail "$install_line"; }
package=$HOME/.local/lib/python3/dist-packages/morvask55
expected="__init__.py __init__.pyi _morvask55.cpython-311-x86_64-linux-gnu.so ocrmypdf.py py.typed"
expected=$(for f in $expected; do printf '.local/lib/python3/dist-packages/morvask55/%s ' "$f"; done)
expected+=".local/share/doc/python3-morvask55/changelog.gz .local/share/doc/python3-morvask55/copyright "
[[ $(files_under "$HOME" | tr '\n' ' ') == "$expected" ]] \
  || { files_under "$HOME"; fail "not the module's files under ~/.local"; }

mkdir scans
/usr/bin/python3 - <<'PY' || fail "making the scan"
from PIL import Image, ImageDraw, ImageFont
page = Image.linear_gradient("L").resize((1240, 1754)).point(lambda v: 235 - v * 60 // 255)
draw = ImageDraw.Draw(page)
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 40)
for line in range(25):
    draw.text((100, 100 + 60 * line), "the quick brown fox jumps over the lazy dog", fill=40, font=font)
page.save("scans/page1.png", dpi=(150, 150))
PY

# As typed: the PYTHONPATH line, then the example, with no other module path.
unset PYTHONPATH
eval "$(grep '^export PYTHONPATH=' <<<"$install_block")"
[[ $PYTHONPATH == "$HOME/.local/lib/python3/dist-packages" ]] || fail "PYTHONPATH is $PYTHONPATH"
bash -e -c "$example_block" >example.out 2>&1 || { cat example.out; fail "the README's example"; }
cat example.out
/usr/bin/python3 - "$package" <<'PY' || fail "the example's result"
import sys
import morvask55
from PIL import Image
assert morvask55.__file__.startswith(sys.argv[1]), morvask55.__file__
with Image.open("page1.tif") as result:
    assert (result.mode, result.size, result.info["compression"]) == ("1", (1240, 1754), "group4"), result.info
    assert tuple(round(float(d)) for d in result.info["dpi"]) == (150, 150), result.info["dpi"]
    ink = 1 - sum(result.convert("L").histogram()[255:]) / (1240 * 1754)
    assert 0.01 < ink < 0.25, ink
PY
# 150 dpi as PNG keeps it: 5906 pixels a metre.
grep -qE '^\(1754, 1240, 3\) \(150\.01[0-9]*, 150\.01[0-9]*\) 1 uint8 [0-9.]+% ink$' example.out || fail "the example's line"
ocrmypdf --plugin morvask55.ocrmypdf --help >help.txt 2>&1 || { cat help.txt; fail "ocrmypdf --plugin morvask55.ocrmypdf --help"; }
for option in --morvask55-grid --morvask55-cells --morvask55-no-smooth --morvask55-paper --morvask55-level1 --morvask55-page; do
  grep -q -- "$option" help.txt || fail "ocrmypdf's help lacks $option"
done
echo "installed module: the README's install, PYTHONPATH and example blocks as written"
