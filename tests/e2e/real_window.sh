#!/usr/bin/env bash
# The real game in a real window, end to end, run under xvfb-run: start it
# through a link in another folder with no sound card, click "開　始",
# pick 楚 by a quick click on 上庸, wait for the map screen and check its
# pixels, see a second copy exit at once with its one line, give the game
# up with Escape and はい, quit from the title, and expect exit code 0 and
# nothing on standard error: a run that goes well writes nothing, and the
# libraries below the game (ALSA finding no sound card, the MP3 decoder)
# write nothing of their own. Then the termination signals: SIGINT on the
# title screen and SIGHUP while a computer battle's report shows each end
# the game within a second, ended by the signal, with nothing written.
# Arguments: the game, the screen_check and window_probe programs and the
# game's data folder.
# E2E_SHOTS names a folder to keep the screenshots in.
set -u
game=$1
check=$2
probe=$3
data=$4
caption=七雄興亡記
player=6                 # 楚
chosenProvince="242 350" # inside 上庸's marker at (226, 334)
work=$(mktemp -d)
log=$work/game.log
errors=$work/game.err
pid=
# SDL finds the sound card by itself, or, as on a machine with none, does not.
unset SDL_AUDIODRIVER

fail() {
  echo "real window: $*"
  [ -s "$log" ] && { echo "--- the game wrote:"; cat "$log"; }
  [ -s "$errors" ] && { echo "--- on standard error:"; cat "$errors"; }
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "${E2E_SHOTS:-}" ] && cp "$work"/*.png "$E2E_SHOTS/" 2>/dev/null
  rm -rf "$work"
  exit 1
}

# Polls a command every 0.1 s until it succeeds or $1 seconds have passed;
# fails at once when the game has ended.
within() {
  local deadline=$(( $(date +%s) + $1 ))
  shift
  while [ "$(date +%s)" -lt "$deadline" ]; do
    "$@" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local code=$?
      pid=
      fail "the game ended with exit code $code (another copy running?)"
    fi
    sleep 0.1
  done
  return 1
}

# Windows are found by their caption (xdotool's search does not match
# Japanese names).
find_window() { "$probe" id "$1" 2>/dev/null; }
has_window() { "$probe" id "$1" >/dev/null 2>&1; }

shot() { xwd -silent -id "$window" | convert xwd:- png:"$work/$1.png"; }
# Takes screenshots until the screen is the one named (a few seconds).
shows() {
  local name=$1
  shift
  shot "$name" && "$check" "$name" "$work/$name.png" "$data" "$@" >"$work/$name.why"
}
wait_for_screen() {
  within 20 shows "$@" || fail "no $1 screen: $(cat "$work/$1.why")"
  [ -n "${E2E_SHOTS:-}" ] && cp "$work/$1.png" "$E2E_SHOTS/"
  return 0
}

# A press held for a few frames, as a person clicks.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

# Started from another folder through a link, as from a shell or a menu:
# the game finds its data in the folder of its own file all the same.
# SIGINT is left as a terminal leaves it: a script's & would ignore it.
mkdir "$work/elsewhere" && ln -s "$game" "$work/elsewhere/shichiyu" && cd "$work/elsewhere" ||
  fail "no folder to start the game from"
start_game() {
  start=$(date +%s%N)
  : >"$log"
  : >"$errors"
  env --default-signal=INT ./shichiyu >"$log" 2>"$errors" &
  pid=$!
  # A sanitized build on a busy machine takes a while to load its data.
  within 30 has_window "$caption" || fail "the window did not appear"
  window=$(find_window "$caption")
  echo "window after $(( ($(date +%s%N) - start) / 1000000 )) ms"
  wait_for_screen title
}

# From the title, the state owning the province at $1 $2 is chosen.
choose_state() {
  click_at 300 190
  wait_for_screen selection
  # A quick click, pressed and released at once, as a touchpad's tap gives it.
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.1
  xdotool click 1
  wait_for_screen map "$3"
}

# The signal ends the game within a second (SIGNAL_LIMIT_MS, longer for a
# sanitized build), and the game is seen to have ended by it: 128 + the
# signal's number.
signal_limit=${SIGNAL_LIMIT_MS:-1000}
ends_by() {
  local signal=$1 expected=$2 screen=$3 game_pid=$pid sent
  pid=
  sent=$(date +%s%N)
  kill "-$signal" "$game_pid"
  for _ in $(seq $((signal_limit / 50 + 20))); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$game_pid" 2>/dev/null && { pid=$game_pid; fail "SIG$signal did not end the game on the $screen"; }
  wait "$game_pid"
  local code=$? ended=$(( ($(date +%s%N) - sent) / 1000000 ))
  echo "SIG$signal on the $screen: exit code $code after $ended ms"
  [ "$code" -eq "$expected" ] || fail "SIG$signal on the $screen ended the game with exit code $code, not $expected"
  [ "$ended" -lt "$signal_limit" ] || fail "SIG$signal on the $screen took $ended ms to end the game"
  [ -s "$log" ] || [ -s "$errors" ] && fail "the game wrote on its way out: $(cat "$log" "$errors")"
  return 0
}

start_game
choose_state $chosenProvince "$player"
echo "map screen after $(( ($(date +%s%N) - start) / 1000000 )) ms"

# A second copy ends at once with exit code 255 and says why, and the first
# runs on. (The 10 s limit only keeps a copy that does not end from hanging
# the test.)
timeout 10 "$game" >/dev/null 2>"$work/second.err"
second=$?
[ "$second" -ne 124 ] || fail "a second copy did not exit"
[ "$second" -eq 255 ] || fail "a second copy ended with exit code $second"
[ "$(cat "$work/second.err")" = "shichiyu: another copy of $caption is running" ] ||
  fail "a second copy did not say in one line why it ended: $(cat "$work/second.err")"
echo "second copy: exit code $second"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended with the second"

# Escape asks whether to go back to the title; はい (the box's default
# button, Return) does. Escape is pressed and let go as a hand does, well
# within the X server's delay before a held key repeats: a repeat would
# reach the box once it opens and answer it いいえ. A press that a slow
# frame missed is made again.
press_escape() {
  xdotool keydown Escape
  sleep 0.25
  xdotool keyup Escape
  within 10 has_window システム
}
press_escape || press_escape || fail "Escape brought up no question box"
box=$(find_window システム)
xdotool windowfocus "$box" 2>/dev/null
xdotool key --window "$box" Return
within 10 bash -c "! '$probe' id システム >/dev/null 2>&1" || fail "the question box did not close"
# The game stands still while its window is inactive: with no window
# manager it takes the keyboard back itself once the box has gone.
wait_for_screen title

# 終　了 ends the program.
click_at 300 210
game_pid=$pid
pid=
within 10 bash -c "! kill -0 $game_pid 2>/dev/null" || { pid=$game_pid; fail "the game did not end after 終　了"; }
wait "$game_pid"
code=$?
[ "$code" -eq 0 ] || fail "the game ended with exit code $code"
[ ! -s "$errors" ] || fail "the game wrote on standard error"

start_game
ends_by INT 130 "title screen"

# 韓 falls to 楚 in the first frame of 355, the report shown first. The
# game runs at its fastest speed, one level a frame: the first year passes
# in two seconds. The first 30 frames of a game take no pause toggle, and
# those after a toggle take no other: the right button is pressed until the
# game runs.
start_game
choose_state 333 264 3
xdotool mousemove --window "$window" 600 200
for _ in 1 2 3; do xdotool click 4; sleep 0.1; done
for _ in $(seq 10); do
  xdotool click 3
  sleep 0.5
  shows running && break
done
wait_for_screen report
ends_by HUP 129 "battle report"
rm -rf "$work"
echo "real window passed"
