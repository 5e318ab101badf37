#!/usr/bin/env bash
# The skinned window as a person sees it, saved as a screenshot: the caption bar drawn from the
# skin's dark glass with its white caption, Chinese captions and items rendered, a picked row and
# the Add button under the pointer.
source "$(dirname "$0")/lib.sh"

start_display
dir="$WORK/lists"
mkdir "$dir"
printf '买牛奶\r\n给妈妈打电话 call mum\r\n写周报 weekly report\r\n预订火车票\r\n' >"$dir/daiban.txt"
printf '交水电费\r\nrenew the library books\r\n' >"$dir/wancheng.txt"
start_app "$dir"
shot="${E2E_ARTIFACTS:-$WORK}/screenshot.png"

pixel() { convert "$1" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$2+$3" info:; }
button() { import -window "$WINDOW" -crop 75x25+522+49 +repage rgb:-; }
# The second pending row drawn selected: light blue instead of the list's white.
row_selected() {
  import -window "$WINDOW" "$WORK/now.png"
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$WORK/now.png" 300 113)"
  SEEN="$r,$g,$b"
  [ "$r" -lt 235 ] && [ "$b" -gt 235 ]
}
button_changed() { [ "$(button | md5sum)" != "$1" ]; }

click_client 100 87           # the second pending row, picked into the entry box as well
wait_until "the picked row to be drawn selected" row_selected
plain=$(button | md5sum)
point_client 530 33           # the pointer over the Add button
wait_until "the Add button to be drawn under the pointer" button_changed "$plain"
import -window "$WINDOW" "$shot"
[ "$(identify -format '%wx%h' "$shot")" = 624x546 ] || fail "screenshot size"

# The caption bar's glass is dark blue.
IFS=, read -r r g b <<<"$(pixel "$shot" 300 20)"
[ "$b" -gt "$r" ] && [ "$b" -lt 160 ] || fail "caption bar is $r,$g,$b"
# The caption text is white: some pixel in its strip is nearly so.
white=$(convert "$shot" -crop 200x20+30+4 -threshold 90% -format '%[fx:mean]' info:)
awk -v m="$white" 'BEGIN { exit !(m > 0.02) }' || fail "no white caption text"
xdotool key alt+F4
expect_exit 0
echo "PASS: $shot"
