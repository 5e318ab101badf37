#!/usr/bin/env bash
# Installs what building and running need where it is missing (nothing the tests add), builds,
# and starts Brenvik in the directory this is called from, which is where the lists are kept.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" -DBRENVIK_BUILD_TESTS=OFF -DBRENVIK_BUILD_BENCHMARKS=OFF
exec "${BRENVIK_BUILD_DIR:-$root/build}/app/brenvik" "$@"
