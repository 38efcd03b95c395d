#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/), writes the seed corpora
# with the project's packer, and runs every target for the given number of
# seconds (default 30), all at once, one process each. Inputs that libFuzzer
# finds interesting collect in build-fuzz/corpus/<target>/; a failing input
# is written to build-fuzz/artifacts/<target>/ and fails the run. Keep a
# failing input in fuzz/regressions/<target>/ once it is fixed.
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(unpack pack archive resolve wildcard)
build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
"$build"/fuzz-seeds "$build"/seeds
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  inputs=("$PWD/$build/corpus/$target" "$PWD/$build/seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("$PWD/fuzz/regressions/$target")
  # The targets work in scratch folders of their own, so every path given
  # to libFuzzer is absolute; no input is read from standard input.
  "$PWD/$build/fuzz-$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$PWD/$build/artifacts/$target/" -print_final_stats=1 \
    "${inputs[@]}" \
    </dev/null >"$build/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -E '^#[0-9]+.*DONE' "$build/$target.log" | tail -1)"
  else
    echo "fuzz $target: FAILED, see $build/$target.log and $build/artifacts/$target/"
    grep -E 'fuzz check failed|ERROR:|SUMMARY' "$build/$target.log" | head -5 || true
    failed=1
  fi
done
exit $failed
