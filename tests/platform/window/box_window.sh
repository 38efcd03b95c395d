#!/usr/bin/env bash
# Run under xvfb-run, with no window manager: the question box lies wholly
# on the screen and above the window wherever the window stands, at the
# screen's far corner, past it and past the near one, and a click on the
# window, raised over the box, brings the box back over it. SIGTERM while
# the box is open, and SIGHUP while the program stands still in the
# background, end it within a second, ended by the signal, with no process
# of its own left and the next copy starting at once; so does the next
# copy after SIGKILL with the box open.
# Arguments: the window_check and window_probe programs.
set -u
check=$1
probe=$2
caption="七雄興亡記 窓の検査"  # as in layout.h
work=$(mktemp -d)
pid=
fail() {
  echo "box window: $*"
  [ -s "$work/err" ] && { echo "--- the program wrote:"; cat "$work/err"; }
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
  exit 1
}
now() { echo $(( $(date +%s%N) / 1000000 )); }

# A copy, its window shown; the one before it ended however it did.
start() {
  SDL_AUDIODRIVER=none "$check" >/dev/null 2>"$work/err" &
  pid=$!
  "$probe" wait "$caption" >/dev/null || fail "the window did not appear${1:+ $1}"
  window=$("$probe" id "$caption")
}
open_box() {
  xdotool key Escape
  "$probe" wait システム >/dev/null || fail "Escape brought up no question box $1"
  box=$("$probe" id システム)
}
close_box() {
  "$probe" close システム
  for try in $(seq 20); do "$probe" id システム >/dev/null 2>&1 || return 0; sleep 0.1; done
  fail "the question box did not close"
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                           /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

start
read -r _ _ screen_width screen_height < <(geometry "$(xwininfo -root | awk '/Window id/ {print $4}')")
# Where SDL's own box landed off the screen: the far corner of a 1024x768
# screen for a 640x480 window, and past it; and off the near corner.
for place in "384 288" "700 560" "-400 -300"; do
  xdotool windowmove "$window" $place
  sleep 0.3
  open_box "at $place"
  read -r x y w h < <(geometry "$box")
  echo "window at $place: box ${w}x${h} at $x $y"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_width" ] && [ $((y + h)) -le "$screen_height" ] ||
    fail "with the window at $place the box stands at $x $y, ${w}x${h}, not wholly on the ${screen_width}x${screen_height} screen"
  "$probe" above システム "$caption" || fail "with the window at $place the box is not above it"
  close_box
done

xdotool windowmove "$window" 100 100
sleep 0.3
open_box "for a click on the window"
# Raised over the box, as a window manager raises a clicked window.
xdotool windowraise "$window"
xdotool mousemove --window "$window" 10 10 click 1
sleep 0.3
"$probe" above システム "$caption" || fail "a click on the window left the box under it"
close_box

# The signal ends the program within a second, ended by it (128 + N), with
# no process of its own left behind, and the next copy starts.
ends_by() {
  local signal=$1 expected=$2 when=$3 children sent code ended
  children=$(ps -o pid= --ppid "$pid")
  sent=$(now)
  kill "-$signal" "$pid"
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "SIG$signal did not end the program $when"
  wait "$pid"
  code=$?
  ended=$(( $(now) - sent ))
  echo "SIG$signal $when: exit code $code after $ended ms"
  [ "$code" -eq "$expected" ] || fail "SIG$signal $when ended the program with exit code $code, not $expected"
  [ "$ended" -lt 1000 ] || fail "SIG$signal $when took $ended ms to end the program"
  for child in $children; do kill -0 "$child" 2>/dev/null && fail "process $child of the program outlived it"; done
  sent=$(now)
  start "after SIG$signal $when"
  echo "the next copy's window after $(( $(now) - sent )) ms"
}
open_box "for a signal"
ends_by TERM 143 "with the box open"
# Standing still in the background, the program waits for its window.
"$probe" blur "$caption"
sleep 0.3
ends_by HUP 129 "in the background"

# SIGKILL with the box open: the next copy starts all the same.
open_box "for SIGKILL"
children=$(ps -o pid= --ppid "$pid")
kill -KILL "$pid"
wait "$pid"
for child in $children; do kill -0 "$child" 2>/dev/null && fail "process $child of the program outlived SIGKILL"; done
sent=$(now)
start "after SIGKILL"
echo "the next copy's window after $(( $(now) - sent )) ms"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the copy started after SIGKILL ended: $(cat "$work/err")"
"$probe" close "$caption"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "closing the window ended the program with $code"
rm -rf "$work"
echo "box window passed"
