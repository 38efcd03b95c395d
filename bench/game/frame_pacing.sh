#!/usr/bin/env bash
# Frame pacing of the real game in a real window, measured from outside:
# starts the game under Xvfb with present_timer preloaded, starts a game
# (開　始, then 楚 by 上庸), lets it run unpaused, and then reports, over
# the last 600 frames of the map screen, the mean and 99th percentile of
# the time between two presented frames, the game's CPU time as a share of
# one core, and the time from the start of the program to its first
# presented frame (the blank window) and to its first title frame.
#
#   bench/game/frame_pacing.sh [BUILD]     BUILD defaults to build
#
# Targets: mean 16.0-16.7 ms, 99th percentile under 20 ms, CPU under 10%.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${DISPLAY:-}" ] || [ -z "${FRAME_PACING_INNER:-}" ]; then
  FRAME_PACING_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi
game=$build/run-root/shichiyu
timer=$build/bench/game/libpresent_timer.so
probe=$build/tests/platform/window/window_probe
for f in "$game" "$timer" "$probe"; do [ -e "$f" ] || { echo "missing $f: build first"; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

click_at() {
  xdotool mousemove --window "$window" "$1" "$2"; sleep 0.1
  xdotool mousedown "${3:-1}"; sleep 0.1; xdotool mouseup "${3:-1}"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

cd "$build/run-root"
started=$(date +%s%N)
PRESENT_TIMES=$work/presents LD_PRELOAD=$timer SDL_AUDIODRIVER=none "$game" >/dev/null 2>&1 &
pid=$!
"$probe" wait 七雄興亡記 >/dev/null
window=$("$probe" id 七雄興亡記)
sleep 1
click_at 300 190        # 開　始
sleep 1
click_at 242 350        # 上庸: 楚
sleep 1
click_at 630 10 3       # the right button: the game runs
sleep 1
# The measured stretch: the map screen, running, nobody touching anything.
ticks_before=$(cpu_ticks)
measure_start=$(date +%s%N)
sleep 15
ticks_after=$(cpu_ticks)
measure_end=$(date +%s%N)
"$probe" close 七雄興亡記 >/dev/null
wait "$pid" || true

hz=$(getconf CLK_TCK)
sed -n 1p "$work/presents"
presents=$work/times
sed 1d "$work/presents" >"$presents"
first=$(sed -n 1p "$presents")
title=$(sed -n 2p "$presents")
echo "first presented frame (blank window): $(( (first - started) / 1000000 )) ms after start"
echo "first title frame:                    $(( (title - started) / 1000000 )) ms after start"
# Frame times in the measured stretch, the last 600 of them.
awk -v from="$measure_start" -v to="$measure_end" \
  'NR > 1 && last >= from && $1 <= to { printf "%.4f\n", ($1 - last) / 1e6 } { last = $1 }' "$presents" |
  tail -n 600 >"$work/frames"
n=$(wc -l <"$work/frames")
[ "$n" -eq 600 ] || echo "only $n frames in the measured stretch"
mean=$(awk '{ s += $1 } END { printf "%.2f", s / NR }' "$work/frames")
p99=$(sort -n "$work/frames" | sed -n 594p)
longest=$(sort -n "$work/frames" | tail -1)
share=$(awk -v c="$(( ticks_after - ticks_before ))" -v hz="$hz" -v ns="$(( measure_end - measure_start ))" \
  'BEGIN { printf "%.1f", 100 * c / hz / (ns / 1e9) }')
echo "frames: the last 600 of the stretch; mean $mean ms, 99th percentile $p99 ms, longest $longest ms"
echo "CPU while it runs: $share% of one core"
verdict=$(awk -v m="$mean" -v p="$p99" -v c="$share" \
  'BEGIN { print (m >= 16.0 && m <= 16.7 && p < 20 && c < 10) ? "met" : "missed" }')
echo "targets (mean 16.0-16.7 ms, 99th percentile under 20 ms, CPU under 10%): $verdict"
