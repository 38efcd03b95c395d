#!/usr/bin/env bash
# The frames of the real game in a real window under Xvfb, against a
# reference program that draws the same per frame (frame_reference: the map,
# the speed picture, sixteen markers, four cached texts, a present, a sleep
# to 16 ms), chooses its renderer the same way and plays the game's music
# the same way on no audio device, in one run: ROUNDS rounds, each running
# both programs one after the other (the order alternates), and each
# program measured over SECONDS seconds of its steady screen. For the
# game that is the running map screen: 開　始, 楚 by 上庸, the right button
# to unpause, a second's wait, then nobody touches anything.
#
#   bench/game/frames.sh [BUILD [ROUNDS [SECONDS]]]   defaults: build 3 10
#
# present_timer, preloaded into both, notes every present and the copies
# that made each frame. Per program and round: CPU time of the process
# (all threads, from /proc; and of its main thread alone, which draws) as a
# share of one core over the stretch, the
# mean and 99th percentile of the time between two presents in the
# stretch, copies per frame, and the time from the start of the process to
# its first present (for the game: the blank window, then the first title
# frame). Then the medians over the rounds with their spread, and the
# game's CPU against the reference's.
#
# Targets: game CPU at most 1.15 x the reference's and under 10% of a core;
# mean frame 16.0-16.7 ms; 99th percentile under 20 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
seconds=${3:-10}
if [ -z "${FRAMES_INNER:-}" ]; then
  export FRAMES_INNER=1
  # Its own network namespace where one can be made, as for the window
  # tests: the game's one-copy lock holds for each user, and another copy
  # of the same user would stop it from starting.
  exec "$root/tests/isolated.sh" xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$rounds" "$seconds"
fi
game=$build/run-root/shichiyu
reference=$build/bench/game/frame_reference
timer=$build/bench/game/libpresent_timer.so
probe=$build/tests/platform/window/window_probe
for f in "$game" "$reference" "$timer" "$probe"; do [ -e "$f" ] || { echo "missing $f: build first"; exit 1; }; done
font=$(fc-match -f '%{file}' 'IPAGothic:lang=ja')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
now() { date +%s%N; }
# The whole process, and its main thread alone (where both programs draw).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
main_ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }
# share TICKS NANOSECONDS: CPU time as a percentage of one core.
share() { awk -v t="$1" -v hz="$hz" -v ns="$2" 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'; }

click_at() {
  xdotool mousemove --window "$1" "$2" "$3"; sleep 0.1
  xdotool mousedown "${4:-1}"; sleep 0.1; xdotool mouseup "${4:-1}"
}

# run KIND ROUND: starts the program, brings it to its steady screen,
# measures, closes it, and appends one line of figures to $work/KIND.
run() {
  local kind=$1 round=$2 caption pid started window
  local presents=$work/$kind.$round.presents
  started=$(now)
  if [ "$kind" = game ]; then
    caption=七雄興亡記
    (cd "$build/run-root" && PRESENT_TIMES=$presents LD_PRELOAD=$timer SDL_AUDIODRIVER=none \
      exec "$game" >/dev/null 2>&1) &
  else
    caption="frame reference"
    PRESENT_TIMES=$presents LD_PRELOAD=$timer "$reference" "$root/data" "$font" >/dev/null 2>&1 &
  fi
  pid=$!
  "$probe" wait "$caption" >/dev/null
  sleep 1
  window=$("$probe" id "$caption")
  if [ "$kind" = game ]; then
    click_at "$window" 300 190        # 開　始
    sleep 1
    click_at "$window" 242 350        # 上庸: 楚
    sleep 1
    click_at "$window" 630 10 3       # the right button: the game runs
    sleep 1
  fi
  local ticks_before main_before from ticks_after main_after to
  ticks_before=$(cpu_ticks "$pid"); main_before=$(main_ticks "$pid"); from=$(now)
  sleep "$seconds"
  ticks_after=$(cpu_ticks "$pid"); main_after=$(main_ticks "$pid"); to=$(now)
  "$probe" close "$caption" >/dev/null
  wait "$pid" || true
  # Frame times in the stretch, and the copies that made each frame.
  awk -v from="$from" -v to="$to" 'NR > 2 && last >= from && $1 <= to { printf "%.4f %d\n", ($1 - last) / 1e6, $2 }
    NR > 1 { last = $1 }' "$presents" | sort -n >"$presents.frames"
  # renderer, CPU %, mean, p99, longest, frames, copies per frame, first
  # present, second present (ms after start), main thread's CPU %
  local renderer n mean p99 longest copies first second
  renderer=$(sed -n '1s/^renderer //p' "$presents" | tr ' ' _)
  n=$(wc -l <"$presents.frames")
  mean=$(awk '{ s += $1 } END { printf "%.2f", s / NR }' "$presents.frames")
  p99=$(sed -n "$(( (99 * n + 99) / 100 ))p" "$presents.frames" | cut -d' ' -f1)
  longest=$(tail -1 "$presents.frames" | cut -d' ' -f1)
  copies=$(cut -d' ' -f2 "$presents.frames" | sort -n | sed -n "$(( (n + 1) / 2 ))p")
  first=$(sed -n 2p "$presents" | awk -v s="$started" '{ printf "%.0f", ($1 - s) / 1e6 }')
  second=$(sed -n 3p "$presents" | awk -v s="$started" '{ printf "%.0f", ($1 - s) / 1e6 }')
  local cpu main
  cpu=$(share $((ticks_after - ticks_before)) $((to - from)))
  main=$(share $((main_after - main_before)) $((to - from)))
  echo "$renderer $cpu $mean $p99 $longest $n $copies $first $second $main" >>"$work/$kind"
}

# median and range of column C of FILE: "median low high"
spread() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for ((r = 1; r <= rounds; r++)); do
  if (( r % 2 )); then run game "$r"; run reference "$r"; else run reference "$r"; run game "$r"; fi
  g=$(sed -n "${r}p" "$work/game"); f=$(sed -n "${r}p" "$work/reference")
  echo "round $r: CPU game $(echo "$g" | cut -d' ' -f2)% (main thread $(echo "$g" | cut -d' ' -f10)%)," \
    "reference $(echo "$f" | cut -d' ' -f2)% (main thread $(echo "$f" | cut -d' ' -f10)%)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# Medians and spread over the rounds.
summary() {
  local file=$work/$1
  printf "%s (%s), %d rounds, median [range]:\n" "$1" "$(head -1 "$file" | cut -d' ' -f1 | tr _ ' ')" "$(wc -l <"$file")"
  read -r m lo hi < <(spread "$file" 2); printf "  CPU              %6.1f %% of a core [%.1f-%.1f]\n" "$m" "$lo" "$hi"
  read -r m lo hi < <(spread "$file" 10); printf "    main thread    %6.1f %% of a core [%.1f-%.1f]\n" "$m" "$lo" "$hi"
  read -r m lo hi < <(spread "$file" 3); printf "  mean frame       %6.2f ms [%.2f-%.2f]\n" "$m" "$lo" "$hi"
  read -r m lo hi < <(spread "$file" 4); printf "  99th percentile  %6.2f ms [%.2f-%.2f]\n" "$m" "$lo" "$hi"
  read -r m lo hi < <(spread "$file" 5); printf "  longest frame    %6.2f ms [%.2f-%.2f]\n" "$m" "$lo" "$hi"
  read -r m lo hi < <(spread "$file" 6); printf "  frames measured  %6.0f, " "$m"
  read -r m lo hi < <(spread "$file" 7); printf "%.0f copies per frame\n" "$m"
  read -r m lo hi < <(spread "$file" 8); printf "  first present    %6.0f ms after start [%.0f-%.0f]\n" "$m" "$lo" "$hi"
  if [ "$1" = game ]; then
    read -r m lo hi < <(spread "$file" 9); printf "  first title frame %5.0f ms after start [%.0f-%.0f]\n" "$m" "$lo" "$hi"
  fi
}
summary game
summary reference
paste -d' ' "$work/game" "$work/reference" | awk '{ print $2 / $12, $10 / $20 }' >"$work/ratios"
read -r gcpu _ < <(spread "$work/game" 2)
read -r rcpu _ < <(spread "$work/reference" 2)
read -r gmean _ < <(spread "$work/game" 3)
read -r gp99 _ < <(spread "$work/game" 4)
read -r _ rlo rhi < <(spread "$work/ratios" 1)
read -r gmain _ < <(spread "$work/game" 10)
read -r rmain _ < <(spread "$work/reference" 10)
read -r _ mlo mhi < <(spread "$work/ratios" 2)
awk -v g="$gcpu" -v r="$rcpu" -v lo="$rlo" -v hi="$rhi" -v mean="$gmean" -v p99="$gp99" \
    -v gm="$gmain" -v rm="$rmain" -v mlo="$mlo" -v mhi="$mhi" 'BEGIN {
  ratio = g / r
  printf "game CPU / reference CPU: %.2f (medians); per round %.2f-%.2f\n", ratio, lo, hi
  printf "  main threads alone: %.2f (medians); per round %.2f-%.2f\n", gm / rm, mlo, mhi
  printf "targets: ratio <= 1.15 %s; CPU < 10%% %s; mean 16.0-16.7 ms %s; 99th percentile < 20 ms %s\n",
    (ratio <= 1.15 ? "met" : "missed"), (g < 10 ? "met" : "missed"),
    (mean >= 16.0 && mean <= 16.7 ? "met" : "missed"), (p99 < 20 ? "met" : "missed") }'
