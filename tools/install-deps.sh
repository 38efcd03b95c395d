#!/usr/bin/env bash
# Installs the Debian packages the project needs, asking apt only for the
# ones that are missing.
#   tools/install-deps.sh game   what building and running the game needs
#                                (./run)
#   tools/install-deps.sh        that, and what the tests, the benchmarks,
#                                the fuzz targets and the asset generator
#                                (tools/assets) need (./test, CI)
#   tools/install-deps.sh --list game|tests
#                                prints one of the two lists, installs nothing
# apt is told to leave out recommended packages, so every package that is
# used is named here, also those that another one only recommends.
set -euo pipefail
game=(
  # build
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libfontconfig-dev libx11-dev
  # called beneath SDL: libpng decodes the pictures; ALSA, libwayland and
  # the MP3 decoder are told to keep quiet (SDL's packages bring them too)
  libpng-dev libasound2-dev libwayland-dev libmpg123-dev
  # the game's text font, also that of its message boxes
  fonts-ipafont-gothic
)
tests=(
  # tests, benchmarks and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblz4-dev libphysfs-dev
  # the tests' and benchmarks' own PNG files
  libsdl2-image-dev
  clang libclang-rt-14-dev
  # real windows under a virtual X server: xwd (x11-apps) takes their
  # pictures, xwininfo (x11-utils) tells where they stand
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  # the asset generator and its check of data/; DejaVu is also the font
  # without Japanese that the start-up check must refuse
  python3 python3-pil python3-numpy lame ffmpeg
  fonts-ipafont-mincho fonts-dejavu-core
)
usage() { echo "usage: tools/install-deps.sh [game | --list game|tests]" >&2; exit 2; }
case "${1:-}" in
  game) packages=("${game[@]}") ;;
  "") packages=("${game[@]}" "${tests[@]}") ;;
  --list)
    case "${2:-}" in
      game) printf '%s\n' "${game[@]}" ;;
      tests) printf '%s\n' "${tests[@]}" ;;
      *) usage ;;
    esac
    exit 0 ;;
  *) usage ;;
esac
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
