#!/usr/bin/env bash
# Run under xvfb-run in a network namespace of its own (tests/isolated.sh).
# Where the real game finds its data, as a player meets it: only a real
# start shows the exit code, the lines on standard error and whether a
# window opened.
# - data.dat damaged four ways (a header byte flipped, cut in half, random
#   bytes, empty): alone the game says why and ends with 255 before any
#   window; beside a data folder that holds the game's files, or in the
#   working directory while the program's folder holds good data, it says
#   why and plays from that other data.
# - An unrelated folder data in the working directory (empty, or holding
#   other files) does not hide the program's own data.
# - A good data.dat beside the program, started through a link from
#   elsewhere.
# A game that starts must show its title screen (its pictures loaded) and
# tell nothing but what is expected.
# Arguments: the game, its data.dat, the data folder, window_probe and
# screen_check.
set -u
game=$1
archive=$2
data=$3
probe=$4
check=$5
caption=七雄興亡記
t=$(cd -P "$(mktemp -d)" && pwd)
failures=0
pid=
# No sound card is needed, and none is looked for.
export SDL_AUDIODRIVER=none

# The Windows name of a folder, as the game's lines give it.
windows() { printf 'Z:%s' "${1//\//\\}"; }

# A copy of the game in a folder of its own: the game looks for its data
# beside its own file, which a symbolic link does not move.
place_game() {
  mkdir -p "$1"
  ln "$t/shichiyu" "$1/shichiyu" 2>/dev/null || cp "$t/shichiyu" "$1/shichiyu"
}

# damage FORM FILE: the good data.dat, damaged one way.
damage() {
  case $1 in
    flipped) python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[0] ^= 1
open(sys.argv[2], "wb").write(b)' "$archive" "$2" ;;
    half) head -c $(( $(stat -c %s "$archive") / 2 )) "$archive" >"$2" ;;
    random) python3 -c 'import random, sys; random.seed(17)
open(sys.argv[2], "wb").write(random.randbytes(int(sys.argv[1])))' "$(stat -c %s "$archive")" "$2" ;;
    empty) : >"$2" ;;
  esac
}

fail() {
  echo "data check: $1"
  echo "--- standard error:"; cat "$t/err"
  failures=$((failures + 1))
}

# The game's own lines on standard error; libraries may add theirs to a
# game that opens its window.
game_lines() { grep '^shichiyu: ' "$t/err"; }

# run NAME FOLDER PROGRAM CODE LINE...: starts PROGRAM from FOLDER. CODE 255:
# it ends so, with no window, nothing on standard output and only the LINEs
# on standard error (a pattern when it ends in *). CODE 0: its window shows
# the title screen, and its lines are the LINEs; it is then ended.
run() {
  local name=$1 folder=$2 program=$3 code=$4
  shift 4
  (cd "$folder" && exec "$program") >"$t/out" 2>"$t/err" </dev/null &
  pid=$!
  local window=
  for try in $(seq 300); do
    window=$("$probe" id "$caption" 2>/dev/null) && break
    window=
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$code" -eq 255 ]; then
    local running=0
    kill -0 "$pid" 2>/dev/null && running=1
    [ "$running" -eq 1 ] && kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    local got=$?
    pid=
    if [ -n "$window" ] || [ "$running" -eq 1 ]; then fail "$name: a window opened"; return; fi
    [ "$got" -eq 255 ] || { fail "$name: exit code $got, expected 255"; return; }
    [ ! -s "$t/out" ] || { fail "$name: standard output: $(cat "$t/out")"; return; }
  else
    [ -n "$window" ] || { wait "$pid"; fail "$name: no window (exit code $?)"; pid=; return; }
    local shown=0
    for try in $(seq 100); do
      xwd -silent -id "$window" 2>/dev/null | convert xwd:- png:"$t/shot.png" 2>/dev/null &&
        "$check" title "$t/shot.png" "$data" >"$t/why" && { shown=1; break; }
      sleep 0.2
    done
    kill -TERM "$pid" 2>/dev/null
    for try in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ "$shown" -eq 1 ] || { fail "$name: no title screen: $(cat "$t/why")"; return; }
  fi
  local lines
  if [ "$code" -eq 255 ]; then lines=$(cat "$t/err"); else lines=$(game_lines); fi
  local expected=("$@")
  local got_lines=()
  [ -n "$lines" ] && mapfile -t got_lines <<<"$lines"
  if [ "${#got_lines[@]}" -ne "${#expected[@]}" ]; then
    fail "$name: ${#got_lines[@]} lines, expected ${#expected[@]}: $(printf '%s | ' "${expected[@]}")"
    return
  fi
  local i want
  for i in "${!expected[@]}"; do
    want=${expected[$i]}
    if [[ $want == *'*' ]]; then [[ ${got_lines[$i]} == "${want%\*}"?* ]]; else [ "${got_lines[$i]}" = "$want" ]; fi ||
      { fail "$name: line $((i + 1)), expected $want"; return; }
  done
}

cp "$game" "$t/shichiyu"
nodata="shichiyu: no game data: neither a data.dat that opens nor a folder data holding the game's map and markers in"
# The program's folder with good data, and started through a link.
place_game "$t/good"
cp "$archive" "$t/good/data.dat"
mkdir -p "$t/elsewhere" "$t/links"
ln -s "$t/good/shichiyu" "$t/links/shichiyu"
run "a good data.dat, through a link" "$t/elsewhere" "$t/links/shichiyu" 0

for form in flipped half random empty; do
  case $form in
    empty) reason="too short for an archive header" ;;
    flipped | random) reason="no archive signature under either key" ;;
    # Where the cut falls in the archive's layout decides which check fails.
    half) reason="*" ;;
  esac
  place_game "$t/$form-alone"
  damage $form "$t/$form-alone/data.dat"
  folder=$(windows "$t/$form-alone")
  run "$form data.dat alone" "$t/$form-alone" ./shichiyu 255 \
    "shichiyu: archive $folder\\data.dat refused: $reason" "$nodata $folder"

  place_game "$t/$form-beside"
  damage $form "$t/$form-beside/data.dat"
  cp -r "$data" "$t/$form-beside/data"
  run "$form data.dat beside a good data folder" "$t/$form-beside" ./shichiyu 0 \
    "shichiyu: archive $(windows "$t/$form-beside")\\data.dat refused: $reason"

  mkdir -p "$t/$form-here"
  damage $form "$t/$form-here/data.dat"
  run "$form data.dat in the working directory" "$t/$form-here" "$t/good/shichiyu" 0 \
    "shichiyu: archive $(windows "$t/$form-here")\\data.dat refused: $reason"
done

# Folders named data that are not the game's.
mkdir -p "$t/empty-folder/data" "$t/other-files/Data"
echo "notes" >"$t/other-files/Data/readme.txt"
cp "$data/map.png" "$t/other-files/Data/photo.png"
run "an empty data folder in the working directory" "$t/empty-folder" "$t/good/shichiyu" 0
run "a Data folder of other files in the working directory" "$t/other-files" "$t/good/shichiyu" 0
place_game "$t/alone"
run "an empty data folder, and no data beside the program" "$t/empty-folder" "$t/alone/shichiyu" 255 \
  "$nodata $(windows "$t/empty-folder") or $(windows "$t/alone")"

rm -rf "$t"
[ "$failures" -eq 0 ] || { echo "data check: $failures failed"; exit 1; }
echo "data check passed"
