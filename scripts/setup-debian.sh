#!/usr/bin/env bash
# Installs, once, the Debian packages that a task needs:
#   run   building and running the program
#   test  that, and the test suite's tools: fuzzing with clang, the GUI tests
#         on a virtual X server, benchmarks
# A second run finds them all present and installs nothing.
set -euo pipefail

usage() { echo "usage: $0 run|test" >&2; exit 2; }
[[ $# -eq 1 ]] || usage

run_packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libemf2svg-dev libwmf-dev fonts-urw-base35
  libtiff-dev libspng-dev libjpeg62-turbo-dev libturbojpeg0-dev libexif-dev
  nlohmann-json3-dev
  fonts-dejavu-core
  help2man
  python3-dev python3-numpy pybind11-dev python3-pybind11
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox wmctrl
  clang libclang-rt-14-dev
  parallel
  libpng-dev zlib1g-dev img2pdf poppler-utils python3-pil ocrmypdf tesseract-ocr-eng python3-scipy
  python3-skimage python3-opencv imagemagick
  dpkg-dev lintian desktop-file-utils man-db bash-completion
  openssh-server openssh-client rsync
  chromium chromium-driver python3-selenium
  slurm-wlm munge
)

case $1 in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
