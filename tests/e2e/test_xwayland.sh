#!/usr/bin/env bash
# The program through XWayland on a Wayland desktop's compositor, as on a GNOME or KDE Wayland
# session where Qt's Wayland plugin is not installed: the compositor (GNOME's mutter, or KDE's
# KWin, named as the argument) runs nested in an Xvfb of the test's own, on a D-Bus session of its
# own, and the pointer and the keys reach it through that outer display, as a person's mouse and
# keyboard do. A caption drag moves the window by the pointer's travel and ends at the release:
# a pointer move with no button then leaves it where it is. A border drag resizes it, a double
# click on the caption maximizes it to the output, and another restores the bounds from before.
set -euo pipefail
compositor=${1:?the compositor to start: mutter or kwin}
if [ -z "${BRENVIK_TEST_BUS:-}" ]; then
  BRENVIK_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/lists.sh"

COMPOSITOR_PID=""
SOCKETS_BEFORE=""
# What XWayland left of a display it ran: its lock file and socket, once its server is gone.
remove_stale_displays() {
  local lock number pid
  for lock in /tmp/.X*-lock; do
    [ -f "$lock" ] || continue
    number=${lock#/tmp/.X}
    number=${number%-lock}
    grep -qx "X$number" <<<"$SOCKETS_BEFORE" && continue
    pid=$(tr -d ' ' <"$lock" 2>/dev/null) || continue
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && continue
    rm -f "$lock" "/tmp/.X11-unix/X$number"
  done
}
# The program first, then the compositor with its XWayland (a process group of its own), then
# the outer display.
end_desktop() {
  stop_process "$APP_PID"
  if [ -n "$COMPOSITOR_PID" ]; then
    # Every process of the group: the compositor and the XWayland it started.
    kill -- "-$COMPOSITOR_PID" 2>/dev/null || true
    for _ in $(seq 50); do [ -n "$(ps -o pid= --sid "$COMPOSITOR_PID")" ] || break; sleep 0.1; done
    kill -KILL -- "-$COMPOSITOR_PID" 2>/dev/null || true
    wait "$COMPOSITOR_PID" 2>/dev/null || true
    for _ in $(seq 50); do [ -n "$(ps -o pid= --sid "$COMPOSITOR_PID")" ] || break; sleep 0.1; done
    remove_stale_displays
  fi
  cleanup
}
trap end_desktop EXIT

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"

start_display
OUTER=$DISPLAY
SOCKETS_BEFORE=$(ls /tmp/.X11-unix)
# The nested output: the compositor's window sits at 0,0 of the outer display, so a point of the
# output is the same point of the outer screen.
output_w=1024
output_h=768
case $compositor in
  mutter)
    DISPLAY=$OUTER MUTTER_DEBUG_DUMMY_MODE_SPECS=${output_w}x$output_h \
      setsid mutter --nested --wayland --wayland-display=brenvik-test >"$WORK/compositor.log" 2>&1 &
    COMPOSITOR_PID=$!
    xwayland_display() {
      SEEN=$(grep -o 'Using public X11 display :[0-9]*' "$WORK/compositor.log" | grep -o ':[0-9]*$') &&
        [ -n "$SEEN" ] && XW=$SEEN
    }
    wait_until "mutter's XWayland display" xwayland_display
    xwayland_auth() { XA=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1) && [ -n "$XA" ]; }
    wait_until "XWayland's authority file" xwayland_auth
    ;;
  kwin)
    # The packaged binary carries a file capability, which a process without it in its bounding
    # set (a container, root or not) cannot take on: a plain copy starts. KWin runs what follows
    # its options once Wayland and XWayland are up, with its clients' environment: that names
    # XWayland's display.
    mkdir -p "$WORK/bin" "$HOME/.config" "$HOME/.local/share" "$HOME/.cache"
    cp /usr/bin/kwin_wayland "$WORK/bin/kwin_wayland"
    printf '#!/bin/sh\nenv >"%s.part" && mv "%s.part" "%s"\n' "$WORK/client.env" "$WORK/client.env" \
      "$WORK/client.env" >"$WORK/bin/report-env"
    chmod +x "$WORK/bin/report-env"
    env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XAUTHORITY DISPLAY="$OUTER" \
      XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
      KDE_DEBUG=1 setsid "$WORK/bin/kwin_wayland" --x11-display "$OUTER" --width "$output_w" \
      --height "$output_h" --socket brenvik-test --xwayland --no-lockscreen --no-global-shortcuts \
      --no-kactivities "$WORK/bin/report-env" >"$WORK/compositor.log" 2>&1 </dev/null &
    COMPOSITOR_PID=$!
    wait_until "KWin's XWayland" test -s "$WORK/client.env"
    XW=$(sed -n 's/^DISPLAY=//p' "$WORK/client.env")
    XA=$(sed -n 's/^XAUTHORITY=//p' "$WORK/client.env")
    ;;
  *) fail "no such compositor here: $compositor" ;;
esac
export DISPLAY=$XW XAUTHORITY=$XA KEY_DISPLAY=$OUTER

wait_until "$compositor to manage XWayland's windows" wm_running

dir="$WORK/lists"
mkdir "$dir"
: >"$dir/daiban.txt"
: >"$dir/wancheng.txt"
(cd "$dir" && QT_QPA_PLATFORM=xcb exec "$BRENVIK") >>"$WORK/app.log" 2>&1 &
APP_PID=$!
WINDOW=$(wait_window main)

# The pointer, on the outer display.
pointer() { DISPLAY=$OUTER xdotool "$@"; }
geometry_is() { SEEN=$(window_geometry) && [ "$SEEN" = "$1" ]; }
expect_geometry() { wait_until "the window at $1 ($2)" geometry_is "$1"; }
parts() { awk -F'[x+]' '{print $1, $2, $3, $4}' <<<"$1"; }
# Presses at (X, Y), goes STEPS steps of (DX, DY), and, once the window is where the pointer's
# travel puts it (WANT, as WIDTHxHEIGHT+X+Y), lets go there: the compositor follows the pointer
# at its own pace, and resizes in step with the program's drawing.
drag() {
  local px=$1 py=$2 i
  pointer mousemove "$px" "$py"
  sleep 0.2
  pointer mousedown 1
  for ((i = 0; i < $5; i++)); do
    px=$((px + $3)) py=$((py + $4))
    pointer mousemove "$px" "$py"
    sleep 0.03
  done
  expect_geometry "$6" "with the button still down"
  pointer mouseup 1
}

# Keys typed on the outer display reach the program through the compositor after every pointer
# move sent before them: reading the entry box back with them shows that the program has had
# those moves. The keyboard goes where the outer pointer is, on the compositor's window.
pointer mousemove $((output_w - 20)) $((output_h - 20))
entry_holds_x() { pointer key ctrl+a && pointer type x && SEEN=$(copied_text ctrl+a ctrl+c) && [ "$SEEN" = x ]; }
wait_until "the entry box to take keys through $compositor" entry_holds_x
had_moves() { SEEN=$(copied_text ctrl+a ctrl+c) && [ "$SEEN" = x ]; }

# The caption drag follows the pointer's travel, and ends at the release.
read -r w h x y < <(parts "$(window_geometry)")
moved="${w}x${h}+$((x + 100))+$y"
drag $((x + 300)) $((y + 12)) 5 0 20 "$moved"
expect_geometry "$moved" "moved by the caption drag"
pointer mousemove $((x + 460)) $((y + 52))
pointer mousemove $((x + 461)) $((y + 53))
wait_until "the program to have had the pointer's move" had_moves
geometry_is "$moved" || fail "a pointer move with no button moved the window to $SEEN, not $moved"

# A border drag resizes it.
x=$((x + 100))
resized="$((w + 50))x${h}+$x+$y"
drag $((x + w - 2)) $((y + h / 2)) 5 0 10 "$resized"
expect_geometry "$resized" "resized by the right border"
w=$((w + 50))

# A double click on the caption maximizes it to the output; another restores it.
double_click() {
  pointer mousemove "$1" "$2"
  sleep 0.2
  pointer click --repeat 2 --delay 80 1
}
double_click $((x + 300)) $((y + 12))
expect_geometry "${output_w}x${output_h}+0+0" "maximized"
double_click 300 12
expect_geometry "$resized" "restored"

pointer key alt+F4
expect_exit 0
echo PASS
