#!/usr/bin/env bash
# Runs a test that opens the game's window in a network namespace of its
# own. The one-copy lock is an abstract socket, and abstract names belong to
# the network namespace: inside, the test's copies meet each other but not a
# game that someone plays meanwhile, nor another run of the tests. As root
# `unshare -n` makes the namespace; otherwise a user namespace may (`-rn`).
# Where neither is allowed the test runs as it is, and says so.
if unshare -n true 2>/dev/null; then
  exec unshare -n "$@"
elif unshare -rn true 2>/dev/null; then
  exec unshare -rn "$@"
fi
echo "isolated.sh: no network namespace can be made here; running beside any other copy of the game" >&2
exec "$@"
