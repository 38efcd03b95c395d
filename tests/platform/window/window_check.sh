#!/usr/bin/env bash
# Run under xvfb-run: the window shows its picture (white left out) and its
# text, a second copy started meanwhile exits at once with a non-zero code,
# and closing the window ends the program with exit code 0. With no audio
# device the program runs all the same.
# Arguments: the window_check and window_probe programs. WINDOW_CHECK_SHOT
# names a PNG file to keep a screenshot in.
set -u
check=$1
probe=$2
caption=七雄興亡記
fail() { echo "window check: $*"; kill "$first" 2>/dev/null; exit 1; }

unset SDL_AUDIODRIVER
"$check" &
first=$!
"$probe" wait "$caption" || fail "the window did not appear"

# Give the program a few frames, then look at what it shows.
for try in 1 2 3 4 5 6 7 8 9 10; do
  "$probe" check "$caption" >/tmp/window-check-probe.$$ && break
  sleep 0.3
done
cat /tmp/window-check-probe.$$; rm -f /tmp/window-check-probe.$$
"$probe" check "$caption" >/dev/null || fail "the window does not show the picture and the text"
if [ -n "${WINDOW_CHECK_SHOT:-}" ]; then
  xwd -root -display "$DISPLAY" | /usr/bin/convert xwd:- png:"$WINDOW_CHECK_SHOT"
fi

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
echo "window check passed"
