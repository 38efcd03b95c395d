#!/usr/bin/env bash
# Run under xvfb-run: the window shows its picture (white left out) and its
# text, the mouse, the wheel and the two keys read as the game expects, a
# question box shows its text under LANG=C and closed without an answer
# counts as No, the Escape or middle button that opened it opens it no more
# while it is held, and a quick click opens it again; a copy with no display
# and a second copy started meanwhile exit at once with a non-zero code, and
# closing the window ends the program with exit code 0. With no audio device
# the program runs all the same. Covered by another window while it stands
# still in the background, it shows its frame again.
# Arguments: the window_check and window_probe programs. WINDOW_CHECK_SHOT
# names a PNG file to keep a screenshot in.
set -u
check=$1
probe=$2
caption="七雄興亡記 窓の検査"  # as in layout.h
log=$(mktemp)
fail() {
  echo "window check: $*"
  echo "--- what the program read:"; cat "$log"
  kill "$first" 2>/dev/null; rm -f "$log"; exit 1
}

unset SDL_AUDIODRIVER
# The C locale has no Japanese; the box's texts show all the same.
LANG=C LC_ALL= "$check" >"$log" &
first=$!
"$probe" wait "$caption" || fail "the window did not appear"

# Give the program a few frames, then look at what it shows.
seen=$(mktemp)
for try in 1 2 3 4 5 6 7 8 9 10; do
  "$probe" check "$caption" >"$seen" && break
  sleep 0.3
done
cat "$seen"; rm -f "$seen"
"$probe" check "$caption" >/dev/null || fail "the window does not show the picture and the text"
if [ -n "${WINDOW_CHECK_SHOT:-}" ]; then
  xwd -root -display "$DISPLAY" | convert xwd:- png:"$WINDOW_CHECK_SHOT"
fi

# Input, as a person gives it: buttons held for a while, wheel notches, keys.
window=$("$probe" id "$caption")
hold() { xdotool mousedown "$1"; sleep 0.2; xdotool mouseup "$1"; sleep 0.2; }
xdotool mousemove --window "$window" 150 160; sleep 0.2
hold 1; hold 3
xdotool click 4; sleep 0.2; xdotool click 5; sleep 0.2
xdotool keydown space; sleep 0.2; xdotool keyup space; sleep 0.2
# In the background the program stands still: a click given meanwhile is
# over before it runs again, and it reads nothing of it.
"$probe" blur "$caption"; sleep 0.5
hold 1
# Standing still, it still draws its last frame again where another window
# covered it.
"$probe" cover "$caption"; sleep 0.3
"$probe" check "$caption" || fail "covered while inactive, the window did not show its frame again"
"$probe" focus "$caption"; sleep 0.5
# Escape asks, in every frame in which it is held; the box it opened is
# closed while it is still held, and it asks no more until pressed again.
no_box_within() {
  sleep "$1"
  ! "$probe" id システム >/dev/null 2>&1
}
xdotool keydown Escape
"$probe" wait システム >/dev/null || fail "Escape brought up no question box"
"$probe" text システム || fail "the question box shows no text"
"$probe" close システム
no_box_within 1 || fail "the Escape still held asked again"
xdotool keyup Escape
# The middle button asks too. The box opens under the cursor and takes the
# release; after No the button asks no more, and a quick click asks again.
xdotool mousemove --window "$window" 320 240; sleep 0.2
xdotool mousedown 2
"$probe" wait システム >/dev/null || fail "the middle button brought up no question box"
xdotool mouseup 2; sleep 0.2
"$probe" close システム
no_box_within 1 || fail "the middle button asked again after its release over the box"
xdotool click 2
"$probe" wait システム >/dev/null || fail "a quick middle click brought up no question box"
"$probe" close システム
no_box_within 0.5 || fail "a quick middle click asked twice"
expected="buttons 1 at 150 160
buttons 0 at 150 160
buttons 2 at 150 160
buttons 0 at 150 160
wheel 1
wheel -1
space 1
space 0
answer 7
buttons 4 at 320 240
answer 7
buttons 0 at 320 240
buttons 4 at 320 240
answer 7
buttons 0 at 320 240"
[ "$(cat "$log")" = "$expected" ] || fail "the input read differs from the input given"

start=$(date +%s%N)
timeout 10 "$check"
second=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$second" -ne 0 ] || fail "a second copy started"
[ "$second" -ne 124 ] || fail "a second copy did not exit"
echo "second copy: exit code $second after $elapsed ms"
[ "$elapsed" -lt 3000 ] || fail "a second copy took $elapsed ms to exit"
kill -0 "$first" 2>/dev/null || fail "the first copy ended early"

"$probe" close "$caption" || fail "could not ask the window to close"
wait "$first"
code=$?
[ "$code" -eq 0 ] || fail "closing the window ended the program with $code"

# Alone, but with no display to show a window on.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$check" 2>/dev/null
nodisplay=$?
[ "$nodisplay" -ne 0 ] && [ "$nodisplay" -ne 124 ] || fail "a copy with no display did not refuse to start ($nodisplay)"
rm -f "$log"
echo "window check passed"
