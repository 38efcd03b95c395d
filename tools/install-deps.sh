#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# those of the asset generator (tools/assets), asking apt only for the ones
# that are missing. apt is told to leave out recommended packages, so every
# package that is used is named here, also those that another one only
# recommends.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libfontconfig-dev zlib1g-dev liblz4-dev libphysfs-dev
  # the game's text font
  fonts-ipafont-gothic
  # tests, benchmarks and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # real windows under a virtual X server; SDL's question box draws its text
  # with the X server's core fonts, which xvfb only recommends (xfonts-base)
  xvfb xauth xfonts-base libx11-dev xdotool x11-apps imagemagick
  # the asset generator and its check of data/; DejaVu is also the font
  # without Japanese that the start-up check must refuse
  python3 python3-pil python3-numpy lame ffmpeg
  fonts-ipafont-mincho fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
