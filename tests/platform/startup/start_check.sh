#!/usr/bin/env bash
# Run under xvfb-run. How a program on this platform starts, and how each
# start that fails is told: one line on standard error and exit code 255.
# - No display; another copy under the same caption; no font that has
#   Japanese glyphs (fontconfig set up with DejaVu only, or with no font).
# - A picture too large for any screen of the game: the window answers -1.
# Arguments: the start_probe program and the game.
set -u
probe=$1
game=$2
t=$(cd -P "$(mktemp -d)" && pwd)
failures=0
# A caption of this run alone: the caption names the one-copy lock.
caption="start-check-$$"

# expect NAME CODE STDOUT STDERR-LINE COMMAND...: the command ends with CODE
# (124: it did not end) and prints STDOUT; STDERR-LINE, when not empty, is
# one of the lines on standard error (libraries may add their own), and when
# empty nothing is.
expect() {
  local name=$1 code=$2 out=$3 line=$4
  shift 4
  # A program that starts after all would hold its window for ever.
  timeout 30 "$@" >"$t/out" 2>"$t/err" </dev/null
  local got=$?
  local ok=1
  [ "$got" -eq "$code" ] || ok=0
  [ "$(cat "$t/out")" = "$out" ] || ok=0
  if [ -n "$line" ]; then grep -Fxq -- "$line" "$t/err" || ok=0
  else [ ! -s "$t/err" ] || ok=0; fi
  if [ "$ok" -eq 0 ]; then
    echo "start check: $name: exit code $got (expected $code)"
    echo "--- standard output:"; cat "$t/out"; echo "--- expected: $out"
    echo "--- standard error:"; cat "$t/err"; echo "--- expected: ${line:-nothing}"
    failures=$((failures + 1))
  fi
}

# Starts that fail.
expect "no display" 255 "" "start_probe: no display to open the window on" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$probe" start "$caption"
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

# A first copy holds its window until its input ends; a 20000x20000 PNG of
# which only the header exists is refused before it is decoded.
mkdir -p "$t/pictures/data"
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00\x00\x00\x00\x00' \
  >"$t/pictures/data/big.png"
mkfifo "$t/hold"
(cd "$t/pictures" && exec "$probe" start "$caption" 'data\big.png' <"$t/hold" >"$t/first.out" 2>"$t/first.err") &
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
if [ "$code" -ne 0 ] || [ "$(cat "$t/first.out")" != "$(printf 'started\ndata\\big.png -1')" ] ||
   ! grep -Fxq 'start_probe: picture data\big.png: 20000x20000 pixels, larger than 4096x4096' "$t/first.err"; then
  echo "start check: the first copy: exit code $code"
  echo "--- standard output:"; cat "$t/first.out"; echo "--- standard error:"; cat "$t/first.err"
  failures=$((failures + 1))
fi

rm -rf "$t"
[ "$failures" -eq 0 ] || { echo "start check: $failures failed"; exit 1; }
echo "start check passed"
