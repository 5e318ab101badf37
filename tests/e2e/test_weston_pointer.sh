#!/usr/bin/env bash
# Brenvik natively on weston with a pointer and a keyboard: weston's X11 backend showing its
# output in an Xvfb of our own, whose pointer and keyboard xdotool drives. The menus open as
# pop-ups of the window at the pointer, never as windows of their own; moving by the caption bar
# follows the pointer step by step; maximize fills the output and restore brings the window back;
# the Close item and Alt+F4 save once and end the program with 0.
source "$(dirname "$0")/wayland.sh"

# A plain background and no panel, so that the window can be found on the screen; no on-screen
# keyboard over it.
start_weston x11 <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff203040
[input-method]
path=
INI

lists="$WORK/lists"
mkdir "$lists"
: >"$lists/daiban.txt"
: >"$lists/wancheng.txt"

start_program() {
  : >"$WORK/saves"
  # The window of the program before may still be fading out; the one to find is the new one's.
  screen_wait_clear
  start_app "$lists" WAYLAND_DEBUG=client
  xdo mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))
  screen_wait_window 624x546
  x=$(rect_x "$RECT")
  y=$(rect_y "$RECT")
  REQUEST_MARK=0
  wait_event wl_keyboard.enter  # weston gave it the keyboard
}

watch_saves "$lists"
start_program

# The system menu: from a right press on the caption, a pop-up at the pointer that a click
# elsewhere closes; from its caption button, under the button.
mark_requests
xdo mousemove $((x + 200)) $((y + 12)) click 3
wait_menu $((x + 200)) $((y + 12))
expect_popup
xdo mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1)) click 1
wait_menu_gone $((x + 200)) $((y + 12))
mark_requests
xdo mousemove $((x + 16)) $((y + 14)) click 1
wait_menu $((x + 4)) $((y + 24))
expect_popup
xdo key Escape
wait_menu_gone $((x + 4)) $((y + 24))

# The lists' menus and the entry box's menu, at the pointer.
for at in "300 150" "300 380" "200 32"; do
  read -r cx cy <<<"$at"
  mark_requests
  xdo mousemove $((x + 7 + cx)) $((y + 27 + cy)) click 3
  wait_menu $((x + 7 + cx)) $((y + 27 + cy))
  expect_popup
  xdo key Escape
  wait_menu_gone $((x + 7 + cx)) $((y + 27 + cy))
done

# A caption drag: after the press the window follows every step of the pointer exactly. (Weston
# places the window anywhere: the drag goes where there is room.)
sx=5 sy=3
[ $((x + 624 + 100)) -le "$SCREEN_W" ] || sx=-5
[ $((y + 546 + 60)) -le "$SCREEN_H" ] || sy=-3
xdo mousemove $((x + 300)) $((y + 12))
mark_requests
xdo mousedown 1
wait_request xdg_toplevel.move
for step in $(seq 20); do
  xdo mousemove $((x + 300 + sx * step)) $((y + 12 + sy * step))
  screen_expect_rect "624x546+$((x + sx * step))+$((y + sy * step))" \
    "step $step of 20 of a caption drag"
done
xdo mouseup 1
x=$((x + 20 * sx)) y=$((y + 20 * sy))
screen_expect_rect "624x546+$x+$y" "after the caption drag"

# A double click on the caption maximizes to the whole output (no panel here), and another
# brings the window back where it was.
xdo mousemove $((x + 250)) $((y + 12)) click --repeat 2 --delay 80 1
screen_expect_rect "${SCREEN_W}x${SCREEN_H}+0+0" "maximized"
xdo mousemove 250 12 click --repeat 2 --delay 80 1
screen_expect_rect "624x546+$x+$y" "restored"

# The system menu's Close item saves both lists once and ends the program with 0.
xdo mousemove $((x + 200)) $((y + 12)) click 3
wait_menu $((x + 200)) $((y + 12))
xdo mousemove $((x + 230)) $((y + 12 + $(rect_h "$MENU") - 13)) click 1
wait_exit
[ "$APP_STATUS" = 0 ] || fail "the Close item ended the program with $APP_STATUS"
expect_saved_once "the Close item"

# Alt+F4 likewise.
start_program
xdo key alt+F4
wait_exit
[ "$APP_STATUS" = 0 ] || fail "Alt+F4 ended the program with $APP_STATUS"
expect_saved_once "Alt+F4"

# The entry box's text, selected and copied, as the compositor's clipboard has it.
entry_text() {
  xdo mousemove $((x + 7 + 288)) $((y + 27 + 33)) click 1
  xdo key ctrl+a ctrl+c
  timeout 5 env WAYLAND_DISPLAY="$WAYLAND_SOCKET" wl-paste -n 2>/dev/null || true
}
wait_entry() {
  local end=$((SECONDS + E2E_PATIENCE)) seen=""
  while ((SECONDS < end)); do
    seen=$(entry_text)
    [ "$seen" = "$1" ] && return
    sleep 0.2
  done
  fail "the entry box holds '$seen', not '$1'"
}
type_entry() {
  xdo mousemove $((x + 7 + 288)) $((y + 27 + 33)) click 1
  xdo key ctrl+a
  xdo type --delay 80 "$1"
  wait_entry "$1"
}

# The compositor goes away under the program: the row added is saved before the toolkit ends
# the program, and standard error says what was saved.
start_program
type_entry "saved when the compositor went"
xdo mousemove $((x + 7 + 552)) $((y + 27 + 32)) click 1   # 添加
type_entry "-"
xdo mousemove $((x + 7 + 100)) $((y + 27 + 66)) click 1   # the first pending row
wait_entry "saved when the compositor went"
stop_process "$COMPOSITOR_PID"
COMPOSITOR_PID=""
wait_exit
[ "$(cat "$lists/daiban.txt")" = "$(printf 'saved when the compositor went\r')" ] ||
  fail "daiban.txt holds $(od -c "$lists/daiban.txt") after the compositor went away"
grep -q "saved $lists/daiban.txt" "$WORK/app.log" || fail "standard error does not say what was saved"
echo PASS
