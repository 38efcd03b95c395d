#!/usr/bin/env bash
# How long a player waits with every package present: from ./run in a fresh
# checkout to the game's first window, against configuring and building
# everything (the tests, benchmarks and fuzz replays too, as ./run did
# before it built the game alone, and as ./test's optimised build does) and
# then starting the game from the same place. Each round clones the
# checkout's HEAD into two fresh folders and runs both sides one after the
# other, the side that goes first alternating from round to round; a busy
# machine slows both. Per side and round: seconds to the first window, the
# build's steps, and the CPU time of everything the side ran before the
# game (configure and build), which depends less on the machine's load.
#
#   bench/first_window.sh [ROUNDS]   default 3
#
# Needs xvfb-run and xdotool; it runs in a network namespace of its own
# where one can be made (tests/isolated.sh), so that the game's one-copy
# lock meets no other copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
if [ -z "${FIRST_WINDOW_INNER:-}" ]; then
  export FIRST_WINDOW_INNER=1
  exec "$root/tests/isolated.sh" xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$rounds"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
now() { date +%s%N; }
load() { cut -d' ' -f1 /proc/loadavg; }

# side KIND ROUND: one side in a fresh clone; appends "seconds steps cpu" to
# $work/KIND.
side() {
  local kind=$1 round=$2 dir=$work/$1-$2 started pid seconds cpu steps before
  git clone -q "$root" "$dir"
  before=$(load)
  started=$(now)
  if [ "$kind" = run ]; then
    (cd "$dir" && exec ./run) >"$dir.log" 2>&1 &
  else
    (cd "$dir" && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=ON >/dev/null &&
      cmake --build build -j "$(nproc)" && cd build/run-root && exec ./shichiyu) >"$dir.log" 2>&1 &
  fi
  pid=$!
  # The game's window class is its program's name.
  if ! timeout 3600 xdotool search --sync --class shichiyu >/dev/null; then
    echo "$kind: no window; the side wrote:"; cat "$dir.log"; exit 1
  fi
  seconds=$(awk -v ns=$(( $(now) - started )) 'BEGIN { printf "%.1f", ns / 1e9 }')
  # The shell became the game; the CPU time of its children (cutime and
  # cstime) stays with it across the exec: all that ran before the game.
  cpu=$(awk -v hz="$hz" '{ printf "%.0f", ($16 + $17) / hz }' "/proc/$pid/stat")
  # Ninja's own count, "[58/58] Linking ...", on the build's last line.
  steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$dir.log" | tail -n 1 | tr -dc '0-9/' | cut -d/ -f2)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The game's window is gone before the next side looks for its own.
  while xdotool search --class shichiyu >/dev/null 2>&1; do sleep 0.1; done
  echo "$seconds $steps $cpu" >>"$work/$kind"
  printf '%-4s round %d: first window after %6s s, %3s build steps, %4d s of CPU; load %s -> %s\n' \
    "$kind" "$round" "$seconds" "$steps" "$cpu" "$before" "$(load)"
  rm -rf "$dir" "$dir.log"
}

for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then side run "$round"; side all "$round"
  else side all "$round"; side run "$round"; fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
for kind in run all; do
  printf '%-4s median: first window after %s s, %s s of CPU\n' "$kind" \
    "$(cut -d' ' -f1 "$work/$kind" | median)" "$(cut -d' ' -f3 "$work/$kind" | median)"
done
