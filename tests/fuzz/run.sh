#!/usr/bin/env bash
# Runs a fuzz target for a fixed number of inputs from its committed corpus, which stays as it is:
# new inputs go to a fresh directory $found/new, the input of a crash to $found.
set -euo pipefail
target=$1 runs=$2 corpus=$3 found=$4
# Every save syncs its files: in memory that costs nothing, and the runs are about the contents.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
rm -rf "$found"
mkdir -p "$found/new"
exec "$target" -runs="$runs" -timeout=10 -print_final_stats=1 -artifact_prefix="$found/" "$found/new" "$corpus"
