#!/usr/bin/env bash
# Installs what is missing on Debian 12: with no argument, what building, running and packaging
# Brenvik need; with --tests, what the tests add to that. Safe to run again: it only calls apt
# when a package is missing.
set -euo pipefail

# Building (compiler, CMake, Qt 6 and the libraries the program links), running (Qt's window
# system plugins, Wayland included; Arial's stand-in and a font with Chinese glyphs; the URL
# opener of the author link) and making the Debian package (dpkg-shlibdeps, file).
packages=(
  cmake g++ make pkg-config libfontconfig-dev libxcb1-dev libgl-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland
  fonts-liberation fonts-wqy-microhei xdg-utils
  dpkg-dev file
)

# The tests add: their frameworks and the fuzzing compiler; the X server, window managers,
# Wayland compositors, input-method frameworks and accessibility bus they start; the tools they
# drive and watch the program with; the locales they read system texts in; the package checker.
test_packages=(
  clang-14 libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libxcb-damage0-dev libxcb-xtest0-dev libsm-dev libice-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils xclip imagemagick wmctrl python3 python3-xlib
  openbox xfwm4 xfconf metacity mutter kwin-wayland
  sway wayvnc weston xwayland wl-clipboard inotify-tools
  dbus dbus-daemon libglib2.0-bin
  ibus ibus-libpinyin fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6
  at-spi2-core python3-pyatspi
  locales libc-l10n util-linux bindfs fuse3 acl attr strace gdb appstream
  lintian man-db
)

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
((tests)) && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
((tests)) || exit 0

# The tests read system texts in Chinese and convert a Chinese code page.
wanted_locales=("zh_CN.UTF-8 UTF-8" "zh_CN.GB18030 GB18030" "en_US.UTF-8 UTF-8")
regen=0
for entry in "${wanted_locales[@]}"; do
  name=${entry%% *}
  norm=$(echo "$name" | tr 'A-Z' 'a-z' | sed 's/-//g')
  if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/-//g' | grep -qx "$norm"; then
    if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
      grep -qx "$entry" /etc/locale.gen 2>/dev/null || echo "$entry" | ${sudo:-} tee -a /etc/locale.gen >/dev/null
      regen=1
    fi
  fi
done
if ((regen)); then ${sudo:-} locale-gen >/dev/null; fi
