#!/usr/bin/env bash
# The skinned frame under a real X11 window manager, named as the argument (openbox, xfwm4 or
# metacity), which the test starts on a display and a D-Bus of its own, beside a panel that
# reserves a strip along the top of the screen: drags of the caption and of the borders follow
# the pointer to the pixel, a double click on the caption maximizes through the window manager to
# its work area, the window manager's own maximize and minimize reach the caption buttons, and the
# desktop shows through the frame's rounded corners.
set -euo pipefail
wm=${1:?the window manager to start: openbox, xfwm4 or metacity}
# xfwm4 reads its settings from xfconfd, which D-Bus starts on demand: a session bus of our own.
if [ -z "${BRENVIK_TEST_BUS:-}" ]; then
  BRENVIK_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
here=$(dirname "$0")
source "$here/lib.sh"

WM_PID=""
PANEL_PID=""
# The program first, then the window manager and the panel, then the display.
end_desktop() {
  stop_process "$APP_PID"
  stop_process "$WM_PID"
  stop_process "$PANEL_PID"
  cleanup
}
trap end_desktop EXIT

# The window managers read no settings of the user running the tests.
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

start_display
case $wm in
  openbox) openbox --sm-disable >"$WORK/wm.log" 2>&1 & ;;
  # Without a compositor, as the shape alone must keep the corners clear.
  xfwm4) xfwm4 --compositor=off >"$WORK/wm.log" 2>&1 & ;;
  metacity) metacity --sm-disable --compositor=none >"$WORK/wm.log" 2>&1 & ;;
  *) fail "no such window manager here: $wm" ;;
esac
WM_PID=$!

wait_until "$wm to manage the screen" wm_running
# The panel comes after the window manager, as in a desktop session.
panel_height=40
/usr/bin/python3 "$here/desktop.py" panel "$panel_height" >"$WORK/panel" 2>&1 &
PANEL_PID=$!
# The work area as WIDTHxHEIGHT+X+Y.
work_area() { xprop -root _NET_WORKAREA | awk -F' = ' '{split($2, a, ", "); printf "%sx%s+%s+%s\n", a[3], a[4], a[1], a[2]}'; }
work_area_is() { SEEN=$(work_area 2>/dev/null) && [ "$SEEN" = "$1" ]; }
area="1280x$((1024 - panel_height))+0+$panel_height"
wait_until "$wm to leave the panel out of the work area" work_area_is "$area"
xsetroot -solid '#ff00ff'

dir="$WORK/lists"
mkdir "$dir"
: >"$dir/daiban.txt"
: >"$dir/wancheng.txt"
start_app "$dir"
[ "$(xdotool getwindowname "$WINDOW")" = Brenvik ] || fail "window title"

geometry_is() { SEEN=$(window_geometry) && [ "$SEEN" = "$1" ]; }
expect_geometry() { wait_until "the window at $1 ($2)" geometry_is "$1"; }
# WIDTH HEIGHT X Y of a geometry WIDTHxHEIGHT+X+Y.
parts() { awk -F'[x+]' '{print $1, $2, $3, $4}' <<<"$1"; }

# What a person sees: screen pixels as RRGGBB (of points X,Y), the screen as a picture.
pixels() { /usr/bin/python3 "$here/desktop.py" pixels "$@"; }
pixel() { pixels "$1,$2"; }
shot() { import -window root "$WORK/screen.png"; }
read -r w h x y < <(parts "$(window_geometry)")
# The caption's text is white while the window is active.
drawn_active() {
  shot
  SEEN=$(convert "$WORK/screen.png" -crop "150x15+$((x + 35))+$((y + 6))" +repage -fill black +opaque white -format '%[fx:maxima]' info:) && [ "$SEEN" = 1 ]
}
wait_until "the frame drawn as active" drawn_active
# The middle of the left, right and bottom borders, as drawn now.
borders=$(pixels "$((x + 3)),$((y + h / 2))" "$((x + w - 4)),$((y + h / 2))" "$((x + w / 2)),$((y + h - 3))")
inside=$(pixel $((x + 20)) $((y + h / 2)))
for colour in $borders; do
  [ "$colour" != FF00FF ] && [ "$colour" != "$inside" ] || fail "borders drawn as $borders"
done
BORDERS=${borders// /,}

# Drags with the left button from (X, Y) in 20 steps of (DX, DY). After each step that has taken
# the pointer the toolkit's drag distance or more from the press, the window must follow it and
# be drawn there (a window manager that resizes in step with the program's drawing,
# _NET_WM_SYNC_REQUEST, takes the next step only then): WANT is its geometry after the last step,
# and every step before moves it evenly.
drag_frame() {
  /usr/bin/python3 "$here/desktop.py" drag "$WINDOW" "$1,$2" "$3,$4" "$5" "$BORDERS" ||
    fail "the window did not follow the drag from $1,$2 by 20 steps of $3,$4"
}

# The caption bar moves the window by the pointer's whole travel; the borders resize it so.
read -r w h x y < <(parts "$(window_geometry)")
drag_frame $((x + 300)) $((y + 12)) 5 5 "${w}x${h}+$((x + 100))+$((y + 100))"
read -r w h x y < <(parts "$(window_geometry)")
drag_frame $((x + w - 2)) $((y + h - 2)) 5 5 "$((w + 100))x$((h + 100))+$x+$y"
drag_frame $((x + 2)) $((y + 300)) 5 0 "${w}x$((h + 100))+$((x + 100))+$y"
drag_frame $((x + 300)) $((y + h + 100 - 2)) 0 -5 "${w}x${h}+$((x + 100))+$y"
bounds=$(window_geometry)
read -r w h x y < <(parts "$bounds")

# Whether the program has drawn the bottom border where the window now is.
bottom_drawn() {
  local gw gh gx gy
  read -r gw gh gx gy < <(parts "$(window_geometry)")
  SEEN=$(pixel $((gx + gw / 2)) $((gy + gh - 3))) && [ "$SEEN" = "${BORDERS##*,}" ]
}
# The maximize button's picture, drawn and the pointer away from it, into file $1.
maximize_button() {
  local gw gh gx gy
  read -r gw gh gx gy < <(parts "$(window_geometry)")
  xdotool mousemove $((gx + 200)) $((gy + 12))
  wait_focus "$WINDOW"
  wait_until "the window drawn at its size" bottom_drawn
  shot
  convert "$WORK/screen.png" -crop "25x19+$((gx + gw - 56))+$((gy + 5))" +repage "$1"
}
same_picture() { compare -metric AE "$1" "$2" null: 2>/dev/null; }
# The desktop's colour shows at the window's top corners; the skin's bottom corners are square,
# and its top edge runs between the rounded corners.
clear_corners() {
  local gw gh gx gy corners
  read -r gw gh gx gy < <(parts "$(window_geometry)")
  wait_until "the window drawn at its size" bottom_drawn
  corners=$(pixels "$gx,$gy" "$((gx + gw - 1)),$gy" "$gx,$((gy + gh - 1))" "$((gx + gw - 1)),$((gy + gh - 1))" "$((gx + gw / 2)),$gy")
  [[ $corners == "FF00FF FF00FF "* && $corners != *FF00FF*FF00FF*FF00FF* ]] ||
    fail "$1: top-left, top-right, bottom-left, bottom-right corner and top edge of $gw x $gh are $corners"
}
maximized_state() { SEEN=$(xprop -id "$WINDOW" _NET_WM_STATE) && grep -q _NET_WM_STATE_MAXIMIZED_VERT <<<"$SEEN" && grep -q _NET_WM_STATE_MAXIMIZED_HORZ <<<"$SEEN"; }
normal_state() { SEEN=$(xprop -id "$WINDOW" _NET_WM_STATE) && ! grep -q _NET_WM_STATE_MAXIMIZED <<<"$SEEN"; }
iconic() { SEEN=$(xprop -id "$WINDOW" WM_STATE) && grep -q 'window state: Iconic' <<<"$SEEN"; }
viewable() { xwininfo -id "$WINDOW" | grep -q 'Map State: IsViewable'; }
caption_button_shows() { maximize_button "$WORK/button.png" && same_picture "$WORK/button.png" "$1"; }

clear_corners "after the resizes"
maximize_button "$WORK/maximize.png"

# A double click on the caption: maximized by the window manager, over its work area only.
xdotool mousemove $((x + 200)) $((y + 12)) click --repeat 2 --delay 80 1
expect_geometry "$area" "maximized by a double click"
wait_until "$wm to say the window is maximized" maximized_state
clear_corners "maximized"
maximize_button "$WORK/restore.png"
same_picture "$WORK/maximize.png" "$WORK/restore.png" && fail "the maximize button did not change"
xdotool mousemove 200 $((panel_height + 12)) click --repeat 2 --delay 80 1
expect_geometry "$bounds" "restored by a double click"
wait_until "$wm to say the window is no longer maximized" normal_state
wait_until "the caption button to show Maximize" caption_button_shows "$WORK/maximize.png"

# The window manager's own maximize turns the caption button into Restore, which restores.
wmctrl -r Brenvik -b add,maximized_vert,maximized_horz
expect_geometry "$area" "maximized by wmctrl"
wait_until "the caption button to show Restore" caption_button_shows "$WORK/restore.png"
xdotool mousemove $((1280 - 44)) $((panel_height + 14)) click 1
expect_geometry "$bounds" "restored by the caption button"
wait_until "$wm to say the window is no longer maximized" normal_state

# Rolled up while maximized, it keeps the work area's width; rolled down it is maximized again,
# and restored it has its bounds back.
wmctrl -r Brenvik -b add,maximized_vert,maximized_horz
expect_geometry "$area" "maximized by wmctrl"
# As a person would: the click waits until the caption is drawn at the new width.
wait_until "the caption button to show Restore" caption_button_shows "$WORK/restore.png"
xdotool mousemove $((1280 - 96)) $((panel_height + 14)) click 1
expect_geometry "1280x34+0+$panel_height" "rolled up"
clear_corners "rolled up"
xdotool click 1
expect_geometry "$area" "rolled down"
wait_until "$wm to say the window is maximized" maximized_state
xdotool mousemove 200 $((panel_height + 12)) click --repeat 2 --delay 80 1
expect_geometry "$bounds" "restored after rolling down"

# Minimized by the caption button and by the taskbar's way (WM_CHANGE_STATE), brought back by the
# taskbar's way (_NET_ACTIVE_WINDOW): as it was, maximized or not.
xdotool mousemove $((x + w - 70)) $((y + 14)) click 1
wait_until "$wm to minimize the window" iconic
xdotool windowactivate "$WINDOW"
wait_until "the window to be shown again" viewable
expect_geometry "$bounds" "brought back from the taskbar"
wmctrl -r Brenvik -b add,maximized_vert,maximized_horz
expect_geometry "$area" "maximized by wmctrl"
xdotool windowminimize "$WINDOW"
wait_until "$wm to minimize the window" iconic
wmctrl -a Brenvik
wait_until "the window to be shown again" viewable
expect_geometry "$area" "brought back maximized"
wait_until "the caption button to show Restore" caption_button_shows "$WORK/restore.png"

# Alt+F4 is the window manager's: the program is asked to close, saves and ends.
wait_focus "$WINDOW"
xdotool key alt+F4
expect_exit 0
echo PASS
