#!/usr/bin/env bash
# Installs what building needs where it is missing, builds, and makes the Debian package
# brenvik_<version>_<arch>.deb in build/ (or $BRENVIK_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"
cd "${BRENVIK_BUILD_DIR:-$root/build}"
cpack -G DEB
