#!/usr/bin/env bash
# Run under xvfb-run with a server that has no fonts for message boxes
# (-fp built-ins): a box that can't be shown is reported once on standard
# error with its reason and counts as No, and the Escape held on for a
# second does not try it again in every frame.
# Arguments: the window_check and window_probe programs.
set -u
check=$1
probe=$2
caption="七雄興亡記 窓の検査"  # as in layout.h
work=$(mktemp -d)
fail() {
  echo "box failure: $*"
  echo "--- what the program read:"; cat "$work/out"
  echo "--- what it reported:"; cat "$work/err"
  kill "$pid" 2>/dev/null; rm -rf "$work"; exit 1
}

SDL_AUDIODRIVER=none "$check" >"$work/out" 2>"$work/err" &
pid=$!
"$probe" wait "$caption" >/dev/null || fail "the window did not appear"
sleep 1
window=$("$probe" id "$caption")
xdotool mousemove --window "$window" 320 240; sleep 0.2
xdotool keydown Escape; sleep 1; xdotool keyup Escape; sleep 0.3
"$probe" close "$caption" || fail "could not ask the window to close"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "closing the window ended the program with $code"
[ "$(cat "$work/out")" = "answer 7" ] || fail "the box was not taken as No, once"
reports=$(grep -c "could not be shown" "$work/err")
[ "$reports" -eq 1 ] || fail "$reports reports of a box that could not be shown"
grep -q "could not be shown (Couldn't load font" "$work/err" || fail "the report gives no reason"
grep "could not be shown" "$work/err"
rm -rf "$work"
echo "box failure passed"
