#!/usr/bin/env bash
# Runs a test only where what it needs is there. When a program or a file
# is missing it says which and exits with 77, which the test's
# SKIP_RETURN_CODE makes a skipped test in ctest's summary, never a pass.
#   require.sh [--program NAME]... [--file PATH]... [--missing WHAT]... -- COMMAND...
# --missing names something that the build found missing (a library).
set -u
missing=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
    --program) command -v "$2" >/dev/null 2>&1 || missing+=("the program $2") ;;
    --file) [ -e "$2" ] || missing+=("the file $2") ;;
    --missing) missing+=("$2") ;;
    *) echo "require.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
shift
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: missing ${missing[*]}"
  exit 77
fi
exec "$@"
