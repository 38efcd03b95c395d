#!/usr/bin/env bash
# Run under xvfb-run with a server that has no fonts for X's own text
# (-fp built-ins): the question box shows its text all the same, in the
# program's font. A box whose window can't be made (window_check asks for a
# visual the server lacks) is reported once on standard error with its
# reason and counts as No, and the Escape held on for a second does not try
# it again in every frame.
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
start() {
  SDL_AUDIODRIVER=none "$@" "$check" >"$work/out" 2>"$work/err" &
  pid=$!
  "$probe" wait "$caption" >/dev/null || fail "the window did not appear"
  window=$("$probe" id "$caption")
  xdotool mousemove --window "$window" 320 240; sleep 0.2
}
end() {
  "$probe" close "$caption" || fail "could not ask the window to close"
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || fail "closing the window ended the program with $code"
}

start env
xdotool key Escape
"$probe" wait システム >/dev/null || fail "Escape brought up no question box"
"$probe" text システム || fail "with no X fonts the question box shows no text"
"$probe" close システム
sleep 0.3
end
[ "$(cat "$work/out")" = "answer 7" ] || fail "the box closed unanswered was not taken as No, once"
grep -q "could not be shown" "$work/err" && fail "the box was reported as not shown"

start env WINDOW_CHECK_NO_BOXES=1
xdotool keydown Escape; sleep 1; xdotool keyup Escape; sleep 0.3
end
[ "$(cat "$work/out")" = "answer 7" ] || fail "the box was not taken as No, once"
reports=$(grep -c "could not be shown" "$work/err")
[ "$reports" -eq 1 ] || fail "$reports reports of a box that could not be shown"
grep -q "could not be shown (its window could not be made); taken as No" "$work/err" ||
  fail "the report gives no reason"
grep "could not be shown" "$work/err"
rm -rf "$work"
echo "box failure passed"
