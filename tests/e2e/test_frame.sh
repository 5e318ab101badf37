#!/usr/bin/env bash
# The skinned frame under a real X server without a window manager: the taskbar's icon, moving by
# the caption bar, maximizing and restoring by double clicks, rolling up and down, resizing from a
# corner down to the skin's minimum.
source "$(dirname "$0")/lib.sh"

start_display
dir="$WORK/lists"
mkdir "$dir"
: >"$dir/daiban.txt"
: >"$dir/wancheng.txt"
start_app "$dir"

geometry_is() { SEEN=$(window_geometry) && [ "$SEEN" = "$1" ]; }
expect_geometry() { wait_until "the geometry $1 $2" geometry_is "$1"; }

[ "$(xdotool getwindowname "$WINDOW")" = Brenvik ] || fail "window title"

# The taskbar's icon, in eight sizes, reaches the window once it has been drawn.
# Until the icon is set, grep finds no size: that is a wait, not the test's end.
icons_are() {
  SEEN=$(xprop -id "$WINDOW" _NET_WM_ICON 2>/dev/null |
    { grep -o 'Icon ([0-9]* x [0-9]*)' || true; } | tr -d 'Icon() ' | paste -sd, -)
  [ "$SEEN" = "$1" ]
}
wait_until "the window's icon in eight sizes" icons_are 16x16,24x24,32x32,48x48,64x64,72x72,96x96,128x128

# Drag the caption bar by (50, 30).
xdotool mousemove 312 119 mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove $((312 + step * 10)) $((119 + step * 6)); sleep 0.05; done
xdotool mouseup 1
expect_geometry "624x546+242+137" "after dragging the caption bar"

# A double click on the caption bar maximizes to the whole screen (no panels here) and back.
xdotool mousemove 362 149 click --repeat 2 --delay 80 1
expect_geometry "1280x1024+0+0" "maximized"
xdotool mousemove 300 12 click --repeat 2 --delay 80 1
expect_geometry "624x546+242+137" "restored"

# The roll-up button leaves the caption bar and the bottom border; again brings the height back.
xdotool mousemove $((242 + 528)) $((137 + 14)) click 1
expect_geometry "624x34+242+137" "rolled up"
xdotool click 1
expect_geometry "624x546+242+137" "rolled down"

# Dragging the bottom-right corner far inwards stops at 200 x 34.
xdotool mousemove $((242 + 622)) $((137 + 544)) mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove $((864 - step * 150)) $((681 - step * 150)); sleep 0.05; done
xdotool mouseup 1
expect_geometry "200x34+242+137" "after shrinking from the corner"

xdotool key alt+F4
expect_exit 0
echo PASS
