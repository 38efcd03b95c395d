#!/usr/bin/env bash
# Run under xvfb-run. How a program on this platform starts, and how each
# start that fails is told: one line on standard error and exit code 255.
# - No display; another copy under the same caption; no font that has
#   Japanese glyphs (fontconfig set up with DejaVu only, or with no font).
# - A picture too large for any screen of the game, or damaged: the window
#   answers -1. A short piece of music plays every time it is started, and
#   one that can't be decoded is tried again; each file is read once.
# Standard error holds the game's own lines alone, one for each failure
# (none for a start that works): what the libraries below it would write
# (ALSA with no sound card, libwayland with no display, libpng, the MP3
# decoder) is not there. It runs, as a player's machine may, with no sound
# card that SDL finds by itself.
# Arguments: the start_probe program, the game and the game's data folder.
set -u
probe=$1
game=$2
data=$3
unset SDL_AUDIODRIVER
t=$(cd -P "$(mktemp -d)" && pwd)
failures=0
# A caption of this run alone: the caption names the one-copy lock.
caption="start-check-$$"

# expect NAME CODE STDOUT STDERR COMMAND...: the command ends with CODE
# (124: it did not end), prints STDOUT and writes STDERR on standard error,
# exactly: one line, or nothing when STDERR is empty.
expect() {
  local name=$1 code=$2 out=$3 line=$4
  shift 4
  # A program that starts after all would hold its window for ever.
  timeout 30 "$@" >"$t/out" 2>"$t/err" </dev/null
  local got=$?
  local ok=1
  [ "$got" -eq "$code" ] || ok=0
  [ "$(cat "$t/out")" = "$out" ] || ok=0
  if [ -n "$line" ]; then [ "$(cat "$t/err")" = "$line" ] && [ "$(wc -l <"$t/err")" -eq 1 ] || ok=0
  else [ ! -s "$t/err" ] || ok=0; fi
  if [ "$ok" -eq 0 ]; then
    echo "start check: $name: exit code $got (expected $code)"
    echo "--- standard output:"; cat "$t/out"; echo "--- expected: $out"
    echo "--- standard error:"; cat "$t/err"; echo "--- expected: ${line:-nothing}"
    failures=$((failures + 1))
  fi
}

# Starts that fail. With no display SDL also looks for a Wayland
# compositor, where libwayland would say on its own that XDG_RUNTIME_DIR is
# not set, or not a full path; under LANG=C too.
mkdir -p "$t/alone"
expect "no display" 255 "" "start_probe: no display to open the window on" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$probe" start "$caption"
for runtime in "-u XDG_RUNTIME_DIR" "XDG_RUNTIME_DIR=run" "XDG_RUNTIME_DIR=$t/alone"; do
  # shellcheck disable=SC2086 # the word split is the point
  expect "the game with no display, $runtime" 255 "" "shichiyu: no display to open the window on" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $runtime LANG=C LC_ALL= "$game"
done
dejavu=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null)
[ -f "$dejavu" ] || dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir -p "$t/fonts-dejavu" "$t/fonts-none"
if [ -f "$dejavu" ]; then cp "$dejavu" "$t/fonts-dejavu/"; else echo "no DejaVu: its case is skipped"; fi
for fonts in fonts-dejavu fonts-none; do
  cat >"$t/$fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$t/$fonts</dir><cachedir>$t/font-cache</cachedir></fontconfig>
CONF
  [ "$fonts" = fonts-dejavu ] && [ ! -f "$dejavu" ] && continue
  expect "$fonts" 255 "" "start_probe: no font with Japanese glyphs (install fonts-ipafont-gothic)" \
    env FONTCONFIG_FILE="$t/$fonts.conf" "$probe" start "$caption"
done

# A first copy holds its window until its input ends. A 20000x20000 PNG of
# which only the header exists is refused before it is decoded; a 1x1 PNG
# whose image data fails its checksum, by libpng. A piece cut short (its
# header still counts the whole file's frames, which the MP3 decoder would
# warn of each time it is opened) plays; one that is no MP3 fails, told
# once.
mkdir -p "$t/pictures/data"
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00\x00\x00\x00\x00' \
  >"$t/pictures/data/big.png"
printf '%b' '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89' \
  '\x00\x00\x00\x0dIDAT\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x00\x00\x00\x00' \
  '\x00\x00\x00\x00IEND\xae\x42\x60\x82' >"$t/pictures/data/damaged.png"
head -c 3000 "$data/n60.mp3" >"$t/pictures/data/short.mp3"
echo "not an MP3 file" >"$t/pictures/data/broken.mp3"
mkfifo "$t/hold"
(cd "$t/pictures" && exec "$probe" start "$caption" 'data\big.png' 'data\damaged.png' 'data\short.mp3' \
  'data\broken.mp3' <"$t/hold" >"$t/first.out" 2>"$t/first.err") &
first=$!
exec 3>"$t/hold"
for try in $(seq 100); do
  grep -q 'data' "$t/first.out" 2>/dev/null && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
expect "another copy" 255 "" "start_probe: another copy of $caption is running" "$probe" start "$caption"
exec 3>&-
wait "$first"
code=$?
first_out='started
data\big.png -1
data\damaged.png -1
data\short.mp3 played 3 opened 1
data\broken.mp3 played 0 opened 1'
# What the MP3 decoder says of a file that is no MP3 is SDL_mixer's words.
first_err='start_probe: picture data\big.png: 20000x20000 pixels, larger than 4096x4096
start_probe: picture data\damaged.png: could not be decoded: IDAT: CRC error
start_probe: music data\broken.mp3: could not be decoded: *'
if [ "$code" -ne 0 ] || [ "$(cat "$t/first.out")" != "$first_out" ] ||
   [[ "$(cat "$t/first.err")" != ${first_err//\\/\\\\} ]] || [ "$(wc -l <"$t/first.err")" -ne 3 ]; then
  echo "start check: the first copy: exit code $code"
  echo "--- standard output:"; cat "$t/first.out"; echo "--- standard error:"; cat "$t/first.err"
  failures=$((failures + 1))
fi

rm -rf "$t"
[ "$failures" -eq 0 ] || { echo "start check: $failures failed"; exit 1; }
echo "start check passed"
