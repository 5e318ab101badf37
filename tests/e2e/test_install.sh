#!/usr/bin/env bash
# cmake --install puts the program, its icon in every size of the hicolor theme, its desktop
# entry and its AppStream description where a desktop and a software centre find them, and
# nothing else.
set -euo pipefail
build=${1:?the build directory}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
files=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort "$here/installed_files.txt")" ] || fail "installed: $files"
[ -x "$prefix/bin/brenvik" ] || fail "the program is not executable"
for size in 16 24 32 48 64 72 96 128; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/brenvik.png"
  [ "$(identify -format '%wx%h %[channels]' "$icon" 2>/dev/null)" = "${size}x${size} srgba" ] ||
    fail "icon $size: $(identify "$icon" 2>&1)"
done
entry="$prefix/share/applications/brenvik.desktop"
grep -qx 'Exec=brenvik' "$entry" && grep -qx 'Icon=brenvik' "$entry" || fail "desktop entry"
metainfo="$prefix/share/metainfo/com.example.tamsel.brenvik.metainfo.xml"
appstreamcli validate --no-net --strict "$metainfo" >&2 || fail "the metainfo does not validate"
grep -q '<launchable type="desktop-id">brenvik.desktop</launchable>' "$metainfo" &&
  grep -q '<binary>brenvik</binary>' "$metainfo" || fail "the metainfo names another entry or program"
echo PASS
