#!/usr/bin/env bash
# The Debian package: it holds what cmake --install puts in place, under /usr; it depends on the
# libraries dpkg-shlibdeps found and on what the program needs by name; lintian reports no error
# and no warning on it; installed with apt, it has its manual page, answers --version without a
# display, and the program its desktop entry starts opens its window under Xvfb and closes with
# exit code 0.
# It installs the package on this machine, so CI runs it (.ci/run) rather than ctest.
set -euo pipefail
deb=$(realpath "${1:?the package file}")
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(sed 's|^|usr/|' "$here/installed_files.txt" | LC_ALL=C sort)
[ "$files" = "$expected" ] || { echo "FAIL: the package holds: $files" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6widgets6 qt6-qpa-plugins fonts-liberation fonts-wqy-microhei; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" ||
    { echo "FAIL: Depends lacks $package: $depends" >&2; exit 1; }
done
rm -rf "$root"
trap - EXIT

# Debian's package checker finds nothing to warn of, let alone an error.
lintian_report=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges' || true)
if grep -Eq '^[EW]: ' <<<"$lintian_report"; then
  echo "FAIL: lintian: $lintian_report" >&2
  exit 1
fi

DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
man -w brenvik >/dev/null || { echo "FAIL: no manual page brenvik(1) after installing" >&2; exit 1; }
version=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/brenvik --version) ||
  { echo "FAIL: brenvik --version failed" >&2; exit 1; }
[ "$version" = "Brenvik $(dpkg-deb -f "$deb" Version)" ] ||
  { echo "FAIL: brenvik --version says '$version'" >&2; exit 1; }
command=$(sed -n 's/^Exec=//p' /usr/share/applications/brenvik.desktop)
BRENVIK=$(command -v "$command") || { echo "FAIL: the desktop entry's $command is not found" >&2; exit 1; }
source "$here/lib.sh"
[ "$BRENVIK" = /usr/bin/brenvik ] || fail "the desktop entry starts $BRENVIK"
start_display
mkdir "$WORK/lists"
: >"$WORK/lists/daiban.txt"
: >"$WORK/lists/wancheng.txt"
start_app "$WORK/lists"
xdotool key alt+F4
expect_exit 0
echo PASS
