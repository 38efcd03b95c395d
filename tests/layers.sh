#!/usr/bin/env bash
# The rules of the layers (docs/layers.md) that the include folders of the
# build do not enforce by themselves:
# - platform/ includes no header of the archive reader or of the game;
# - outside archive/ only archive/archive.h is included, and archive/internal.h
#   only by tools, fuzz targets, tests and benchmarks;
# - the platform's core, the archive reader and the game include no SDL
#   (SDL's headers lie where every compiler looks);
# - the platform's core, the archive reader, its writer, the archive tool and
#   the fuzz targets compile and link with no SDL.
# Arguments: the source tree and a build folder of it.
set -u
top=$1
build=$2
failed=0
fail() {
  echo "layers: $1"
  [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/  /'
  failed=1
}
cd "$top" || exit 2

includes() {  # FOLDER...: every #include line under them, as file:line:text
  grep -rn --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include' "$@"
}

found=$(includes platform | grep -E '"(archive|game)/')
[ -z "$found" ] || fail "platform/ includes the archive reader or the game:" "$found"

found=$(includes game platform tools tests bench fuzz | grep -E '"archive/' |
  grep -vE '"archive/archive\.h"' | grep -vE '^(tools|fuzz|tests|bench)/[^:]*:[0-9]+:.*"archive/internal\.h"')
[ -z "$found" ] || fail "an archive header other than archive/archive.h (or, in tools, fuzz, tests and bench, archive/internal.h):" "$found"

core_files=$(find platform -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h')
found=$(includes $core_files archive game | grep -E '<SDL|"SDL')
[ -z "$found" ] || fail "SDL included by the platform's core, the archive reader or the game:" "$found"

# Compile lines: every source of the core, the reader, the writer and tool
# and the fuzz targets.
commands=$build/compile_commands.json
if [ ! -f "$commands" ]; then
  fail "no $commands"
else
  found=$(python3 - "$commands" "$top" <<'PY'
import json, os, sys
commands, top = sys.argv[1], os.path.realpath(sys.argv[2])
for entry in json.load(open(commands)):
    source = os.path.relpath(os.path.realpath(entry["file"]), top)
    folder = os.path.dirname(source)
    sdl_free = folder in ("platform", "archive", "fuzz") or source in (
        "tools/archive/main.cpp", "tools/archive/packer.cpp", "tools/archive/writer.cpp")
    if sdl_free and "sdl" in entry["command"].lower():
        print(source)
PY
)
  [ -z "$found" ] || fail "compiled with SDL:" "$found"
fi

# Link lines of the programs that need no device.
ninja_file=$build/build.ninja
if [ ! -f "$ninja_file" ]; then
  fail "no $ninja_file"
else
  found=$(awk '
    /^build / { target = $2; sub(/:$/, "", target); next }
    /^  LINK_LIBRARIES = / && target ~ /(^|\/)(fuzz-[^\/]*|archive-tool|lib(platform_core|archive|archive_writer|fuzz_support)\.a)$/ {
      if (tolower($0) ~ /sdl/) print target
    }' "$ninja_file")
  [ -z "$found" ] || fail "linked with SDL:" "$found"
  for program in archive-tool fuzz-seeds; do
    grep -qE "^build [^:]*(^|/)$program:" "$ninja_file" || fail "no link rule of $program in $ninja_file"
  done
fi

[ $failed -eq 0 ] && echo "layers: every rule holds"
exit $failed
