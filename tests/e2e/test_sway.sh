#!/usr/bin/env bash
# Brenvik natively on sway (headless), used through wayvnc's virtual pointer and keyboard as a
# person would: its size and focus at the start, moving by the caption bar and resizing by the
# borders (the compositor does both, from the press on), maximize (which sway declines for a
# floating window), roll-up, the system menu and the lists' menus as pop-ups at the pointer, and
# every close path saving once and ending with 0. Then through XWayland, when asked for.
source "$(dirname "$0")/wayland.sh"

start_sway <<'EOF'
# Brenvik keeps its own size as a floating window, as sway users set up such programs.
for_window [app_id="brenvik"] floating enable
for_window [class="brenvik"] floating enable
# The program's own minimum size is the one that holds.
floating_minimum_size 1 x 1
xwayland enable
EOF

lists="$WORK/lists"
mkdir "$lists"
: >"$lists/daiban.txt"
: >"$lists/wancheng.txt"

click() { vnc move "$1" "$2"; vnc click "${3:-1}"; }
double_click() { vnc move "$1" "$2"; vnc click 1; vnc click 1; }

# Drags the window's frame as a person would: presses at the point (px, py) of the window (now at
# $RECT), waits until the program has handed the drag to the compositor and the compositor has
# taken the pointer, then moves by (dx, dy) in steps of at most `step` pixels, and after each
# waits until the window follows exactly: moved by the pointer's travel so far, or with the
# grabbed edges moved by it, down to the skin's minimum of 200 x 34. Then it lets go. GRIP is
# "move" or the edges grabbed, some of l, r, b.
drag() {
  local grip=$1 px=$2 py=$3 dx=$4 dy=$5 step=${6:-5}
  local x0 y0 w0 h0 steps i tx ty x y w h request=xdg_toplevel.resize
  x0=$(rect_x "$RECT"); y0=$(rect_y "$RECT"); w0=$(rect_w "$RECT"); h0=$(rect_h "$RECT")
  steps=$(( ((${dx#-} > ${dy#-} ? ${dx#-} : ${dy#-}) + step - 1) / step ))
  [ "$grip" = move ] && request=xdg_toplevel.move
  vnc move $((x0 + px)) $((y0 + py))
  mark_requests
  vnc down 1
  wait_request "$request"
  wait_event wl_pointer.leave
  for i in $(seq "$steps"); do
    tx=$((dx * i / steps)) ty=$((dy * i / steps))
    vnc move $((x0 + px + tx)) $((y0 + py + ty))
    x=$x0 y=$y0 w=$w0 h=$h0
    if [ "$grip" = move ]; then
      x=$((x0 + tx)) y=$((y0 + ty))
    else
      case $grip in *r*) w=$((w0 + tx)) ;; *l*) w=$((w0 - tx)) ;; esac
      case $grip in *b*) h=$((h0 + ty)) ;; esac
      [ "$w" -ge 200 ] || w=200
      [ "$h" -ge 34 ] || h=34
      case $grip in *l*) x=$((x0 + w0 - w)) ;; esac
    fi
    sway_expect_rect "${w}x${h}+$x+$y" "step $i of $steps of a $grip drag by ($dx, $dy)"
  done
  vnc up 1
  sway_expect_rect "${w}x${h}+$x+$y" "after letting go of a $grip drag by ($dx, $dy)"
}

# The text now in the clipboard, once it is $1 (the entry box's text copied with Ctrl+C).
expect_clipboard() {
  local text=""
  for _ in $(seq 50); do
    text=$(WAYLAND_DISPLAY="$WAYLAND_SOCKET" wl-paste --no-newline 2>/dev/null || true)
    [ "$text" = "$1" ] && return
    sleep 0.1
  done
  fail "the clipboard holds '$text', not '$1': the typing did not reach the entry box"
}

# The menu is a pop-up of the main window: sway shows no second window, and the program made
# no second top-level surface.
expect_popup_of_the_window() {
  sway_wait_window xdg_shell
  expect_popup
}

# The window lies wholly on the output, caption buttons included.
expect_on_output() {
  local x y w h
  x=$(rect_x "$RECT"); y=$(rect_y "$RECT"); w=$(rect_w "$RECT"); h=$(rect_h "$RECT")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SCREEN_W" ] &&
    [ $((y + h)) -le "$SCREEN_H" ] ||
    fail "$1: the window at $RECT runs off the ${SCREEN_W}x${SCREEN_H} output"
}

# The state letter of each of the program's threads, one a line ("t": stopped by the debugger);
# with "comm", each thread's name and what it waits in besides.
thread_states() {
  local t state
  for t in /proc/"$APP_PID"/task/*; do
    state=$(sed 's/.*) //' "$t/stat" | cut -d' ' -f1)
    if [ "${1:-}" = comm ]; then
      echo "$state $(cat "$t/wchan") $(cat "$t/comm")"
    else
      echo "$state"
    fi
  done 2>/dev/null
}
wait_threads() {
  poll_until eval "$1" && return
  thread_states comm >&2
  fail "$2"
}

# Waits until the program has logged nothing for half a second: it and the compositor are idle.
wait_quiet() {
  local size=-1 end=$((SECONDS + E2E_PATIENCE))
  while [ "$size" != "$(stat -c %s "$WORK/app.log")" ]; do
    ((SECONDS < end)) || fail "the program never stopped drawing"
    size=$(stat -c %s "$WORK/app.log")
    sleep 0.5
  done
}

# A click on the caption whose release the program reads while it is still handling the press,
# as on a busy machine: it must not hand that click to the compositor as a drag, or sway holds a
# drag with no button down and swallows the next click. The debugger holds the program's main
# thread at the press while its other threads run on; the release goes out, and the program's
# Wayland reader sees it and waits for the main thread before the debugger lets go. The click
# is at ($1, $2) on the caption of the window whose corner is at ($x, $y).
held_caption_click() {
  # Nothing may come from the compositor meanwhile but the click: the program has drawn all it
  # had to, and the list has the focus, where no caret blinks.
  click $((x + 7 + 300)) $((y + 27 + 150))
  wait_quiet
  mkfifo "$WORK/gdb.in"
  gdb -q -nx <"$WORK/gdb.in" >"$WORK/gdb.log" 2>&1 &
  GDB_PID=$!
  exec {gdb_in}>"$WORK/gdb.in"
  printf '%s\n' "set pagination off" "set confirm off" "set non-stop on" "attach $APP_PID" \
    "break TbsBusinessSkinForm::Press" >&"$gdb_in"
  # After the attach the threads stop one by one, some later than others, and one whose stop
  # came after the continue would stay stopped: the continue waits until all have stopped.
  local round=0
  while :; do
    round=$((round + 1))
    printf '%s\n' "echo <threads-$round>\\n" "info threads" "echo <end-$round>\\n" >&"$gdb_in"
    wait_threads 'grep -q "<end-$round>" "$WORK/gdb.log"' "the debugger did not answer"
    sed -n "/<threads-$round>/,/<end-$round>/p" "$WORK/gdb.log" | grep -q "(running)" || break
    ((round < 200)) || fail "the debugger did not stop all of the program's threads"
    sleep 0.05
  done
  echo "continue -a &" >&"$gdb_in"
  wait_threads '! grep -qx t <<<"$(thread_states)"' "the debugger did not let the program go on"
  vnc move "$1" "$2"
  mark_requests
  vnc down 1
  wait_threads 'grep -q "hit Breakpoint 1" "$WORK/gdb.log"' "the press never reached the program"
  # The reader waits for the main thread once it has read anything: it must have nothing else.
  grep -q "poll.* WaylandEventThr" <<<"$(thread_states comm)" &&
    ! grep -q "futex.* WaylandEventThr" <<<"$(thread_states comm)" ||
    fail "the program's Wayland reader got something besides the release: $(thread_states comm)"
  vnc up 1
  wait_threads 'grep -q "futex.* WaylandEventThr" <<<"$(thread_states comm)"' \
    "the program's Wayland reader never saw the release"
  printf '%s\n' "delete" "detach" "quit" >&"$gdb_in"
  exec {gdb_in}>&-
  wait "$GDB_PID" || fail "the debugger failed: $(tail -n 5 "$WORK/gdb.log")"
  GDB_PID=""
}

# A drag the program asked for with the serial of the first release since the mark: one the
# compositor would hold with no button down.
moved_at_release() {
  awk -v mark="$REQUEST_MARK" 'NR <= mark { next }
    !serial && match($0, /wl_pointer@[0-9]+\.button\([0-9]+, [0-9]+, 272, 0\)/) {
      split(substr($0, RSTART, RLENGTH), f, /[(,]/); serial = f[2] + 0; next }
    serial && match($0, /xdg_toplevel@[0-9]+\.move\(wl_seat@[0-9]+, [0-9]+\)/) {
      split(substr($0, RSTART, RLENGTH), f, /[ )]/); if (f[2] + 0 == serial) print }' \
    "$WORK/app.log"
}

# --- Natively, even with an X server at hand, as in a sway session with XWayland.
swaymsg exec 'printenv DISPLAY >$HOME/x-display.new && mv $HOME/x-display.new $HOME/x-display' \
  >/dev/null
wait_file "$DESKTOP/x-display" "sway did not say which X display XWayland serves"
x_display=$(cat "$DESKTOP/x-display")
[ -n "$x_display" ] || fail "sway runs no XWayland"
# XWayland lets in only the desktop's user; the program runs as ours.
"${AS_DESKTOP_USER[@]}" env DISPLAY="$x_display" xhost "+si:localuser:$(id -un)" >/dev/null ||
  fail "XWayland did not let us in"

watch_saves "$lists"
start_app "$lists" DISPLAY="$x_display" WAYLAND_DEBUG=client
sway_wait_window xdg_shell
[ "$(sway_windows | cut -d' ' -f5-)" = Brenvik ] || fail "the window title is not Brenvik"
[ "${RECT%%+*}" = 624x546 ] || fail "the window starts at $RECT, not 624x546"
expect_on_output "at the start"
grep -qF -- '.set_min_size(200, 34)' "$WORK/app.log" ||
  fail "the minimum size 200x34 was not announced"
x=$(rect_x "$RECT")
y=$(rect_y "$RECT")

# Typing goes straight into the entry box.
vnc type buy milk
vnc key ctrl+a
vnc key ctrl+c
expect_clipboard "buy milk"
click $((x + 7 + 552)) $((y + 27 + 32))   # 添加

# A caption drag moves the window by the pointer's whole travel, from the first step on.
drag move 300 12 100 60
# (Pressed elsewhere on the caption: a press where the last one was, so soon after it, is the
# second click of a double click.)
drag move 200 12 -35 -20

# Borders and corners resize by the pointer's travel, down to the skin's minimum.
drag r 621 200 60 0
drag br 682 544 -700 -700 25
drag br 198 32 424 512
drag l 2 300 -40 0
drag l 2 250 40 0
sway_expect_rect "624x546+$((x + 65))+$((y + 40))" "after the drags"
x=$((x + 65)) y=$((y + 40))

# Sway keeps floating windows unmaximized: the window stays as it was, on the output, and its
# maximize button still asks to maximize (it does not believe the window maximized). Before it,
# a caption click handled late: the double click still reaches the program.
held_caption_click $((x + 250)) $((y + 12))
double_click $((x + 300)) $((y + 12))
# Until the program asks to maximize, or has made the held click a drag.
maximized_or_dragged() {
  moved=$(moved_at_release)
  [ -n "$moved" ] || requested xdg_toplevel.set_maximized
}
poll_until maximized_or_dragged ||
  { show_traffic_since_mark; fail "the program never asked for xdg_toplevel.set_maximized"; }
[ -z "$moved" ] || fail "a caption click over before the program handled it became a drag: $moved"
sway_expect_rect "624x546+$x+$y" "after a double click on the caption"
expect_on_output "after a double click on the caption"
mark_requests
click $((x + 624 - 44)) $((y + 14))   # maximize button
wait_request xdg_toplevel.set_maximized
! requested xdg_toplevel.unset_maximized || fail "the maximize button thought the window maximized"
sway_expect_rect "624x546+$x+$y" "after the maximize button"

# Roll-up leaves the caption bar and the bottom border, and comes back.
click $((x + 624 - 96)) $((y + 14))
sway_expect_rect "624x34+$x+$y" "rolled up"
click $((x + 624 - 96)) $((y + 14))
sway_expect_rect "624x546+$x+$y" "rolled down"

# The system menu: a pop-up of the window at the pointer, closed by a click outside.
mark_requests
vnc move $((x + 200)) $((y + 12))
vnc click 3
wait_menu $((x + 200)) $((y + 12))
expect_popup_of_the_window
click 5 5
wait_menu_gone $((x + 200)) $((y + 12))
# From its caption button it opens under the button.
mark_requests
click $((x + 16)) $((y + 14))
wait_menu $((x + 4)) $((y + 24))
expect_popup_of_the_window
vnc key Escape
wait_menu_gone $((x + 4)) $((y + 24))

# The pending list's menu at the pointer, and from the keyboard at the list's corner.
mark_requests
click $((x + 7 + 300)) $((y + 27 + 150)) 3
wait_menu $((x + 7 + 300)) $((y + 27 + 150))
expect_popup_of_the_window
vnc key Escape
wait_menu_gone $((x + 7 + 300)) $((y + 27 + 150))
click $((x + 7 + 200)) $((y + 27 + 32))   # back into the entry box
vnc key Tab
mark_requests
vnc key Menu
wait_menu $((x + 7 + 16)) $((y + 27 + 56))
expect_popup_of_the_window
vnc key Escape
wait_menu_gone $((x + 7 + 16)) $((y + 27 + 56))
# The entry box's own menu, at the pointer.
mark_requests
click $((x + 7 + 200)) $((y + 27 + 32)) 3
wait_menu $((x + 7 + 200)) $((y + 27 + 32))
expect_popup_of_the_window
vnc key Escape
wait_menu_gone $((x + 7 + 200)) $((y + 27 + 32))

# The system menu's Close item saves both lists once and ends the program with 0.
vnc move $((x + 200)) $((y + 12))
vnc click 3
wait_menu $((x + 200)) $((y + 12))
menu_h=$(rect_h "$MENU")
click $((x + 200 + 30)) $((y + 12 + menu_h - 13))
wait_exit
[ "$APP_STATUS" = 0 ] || fail "the Close item ended the program with $APP_STATUS"
expect_saved_once "the Close item"
[ "$(od -An -c "$lists/daiban.txt")" = "$(printf 'buy milk\r\n' | od -An -c)" ] ||
  fail "daiban.txt holds: $(od -c "$lists/daiban.txt")"

# Alt+F4 likewise.
: >"$WORK/saves"
start_app "$lists" WAYLAND_DEBUG=client
sway_wait_window xdg_shell
vnc key alt+F4
wait_exit
[ "$APP_STATUS" = 0 ] || fail "Alt+F4 ended the program with $APP_STATUS"
expect_saved_once "Alt+F4"

# The compositor's own changes: its fullscreen state counts as maximized, so the maximize
# button restores; its close request runs the close.
: >"$WORK/saves"
start_app "$lists" WAYLAND_DEBUG=client
sway_wait_window xdg_shell
start_rect=$RECT
mark_requests
swaymsg '[app_id="brenvik"] fullscreen enable' >/dev/null
sway_expect_rect "${SCREEN_W}x${SCREEN_H}+0+0" "made fullscreen by sway"
# Sway gives the new size at once; the click waits until the program has drawn itself at it,
# with its caption buttons where the click goes.
poll_until logged_since_mark "-> wl_surface@[0-9]+\.damage_buffer\([0-9]+, [0-9]+, $SCREEN_W, " ||
  fail "the program never drew itself fullscreen"
click $((SCREEN_W - 44)) 14
sway_expect_rect "$start_rect" "after the restore button"
swaymsg '[app_id="brenvik"] kill' >/dev/null
wait_exit
[ "$APP_STATUS" = 0 ] || fail "sway's close request ended the program with $APP_STATUS"
expect_saved_once "sway's close request"

# Through XWayland only when asked for.
: >"$WORK/saves"
start_app "$lists" QT_QPA_PLATFORM=xcb DISPLAY="$x_display"
sway_wait_window xwayland
[ "${RECT%%+*}" = 624x546 ] || fail "under XWayland the window starts at $RECT"
vnc type xwayland
vnc key ctrl+a
vnc key ctrl+c
expect_clipboard "xwayland"
vnc key alt+F4
wait_exit
[ "$APP_STATUS" = 0 ] || fail "under XWayland Alt+F4 ended the program with $APP_STATUS"
expect_saved_once "Alt+F4 under XWayland"
echo PASS
