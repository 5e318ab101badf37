# Helpers for the tests of the list files, on top of lib.sh: rows added and moved through the
# window as a person does, several copies of the program, and the lists' bytes.

# Adds a row and waits until the window shows it: a click on the new row (number $2, from 0, of
# rows 19 pixels high) copies it back into the entry box, which held something else meanwhile.
add_row() {
  type_text "$1"
  click_client 552 32   # 添加
  type_text "-"
  click_client 100 $((66 + 19 * ${2:-0}))
  wait_entry "$1"
}

# Moves pending row $1 (from 0) to the completed list through its context menu.
complete_row() {
  click_client 100 $((66 + 19 * $1))
  click_client 100 $((66 + 19 * $1)) 3
  wait_popup
  click_popup_item 1 2   # 设置为完成事项
}

# Deletes pending row $1 (from 0) through its context menu.
delete_row() {
  click_client 100 $((66 + 19 * $1))
  click_client 100 $((66 + 19 * $1)) 3
  wait_popup
  click_popup_item 2 2   # 删除该事项
}

# Starts another copy of the program in directory $1 while one runs already; sets WINDOW and
# APP_PID to it. Both copies' windows lie on each other: use_app brings one to the front.
start_another_app() {
  local dir=$1
  (cd "$dir" && exec "$BRENVIK") >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  APP_RC=""
  wait_until "the other copy's window" window_of_pid "$APP_PID"
  WINDOW=$FOUND
}
window_of_pid() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$1" --name '^Brenvik$' 2>/dev/null); do
    if window_viewable "$w" && [ "$(window_geometry "$w" | cut -d+ -f1)" = 624x546 ]; then
      FOUND=$w
      return 0
    fi
  done
  return 1
}

# Starts two copies of the program, in directory $1 and in $2 (the same folder, or another way to
# it; default $1): sets A_WIN, A_PID, B_WIN and B_PID. use_a and use_b bring one to the front.
start_two_copies() {
  start_app "$1"
  A_WIN=$WINDOW A_PID=$APP_PID
  start_another_app "${2:-$1}"
  B_WIN=$WINDOW B_PID=$APP_PID
}
use_a() { use_app "$A_WIN" "$A_PID"; }
use_b() { use_app "$B_WIN" "$B_PID"; }

# Each of the two copies adds a row of its own, "from a" and "from b", after $1 rows (default 1).
each_adds_a_row() {
  use_a
  add_row "from a" "${1:-1}"
  use_b
  add_row "from b" "${1:-1}"
}

# Closes the two copies with Alt+F4, one after the other: $1 (use_a, the default, or use_b) first.
close_in_turn() {
  local first=${1:-use_a} second=use_b
  [ "$first" = use_a ] || second=use_a
  $first
  xdotool key alt+F4
  expect_exit 0
  $second
  xdotool key alt+F4
  expect_exit 0
}

# Asks both copies to close at the same instant; both must end well.
close_both_at_once() {
  kill -TERM "$A_PID" "$B_PID"
  APP_PID=$A_PID
  expect_exit 0
  APP_PID=$B_PID
  expect_exit 0
}

# Makes copy ($1 = its window, $2 = its pid) the one the test works with, in front and focused.
use_app() {
  WINDOW=$1
  APP_PID=$2
  xdotool windowraise "$WINDOW"
  xdotool windowfocus --sync "$WINDOW"
  wait_focus "$WINDOW"
}

# Fails unless file $1 holds exactly the bytes that printf makes of $2.
expect_bytes() {
  local want
  want=$(printf "$2" | od -An -tx1 | tr -s ' \n' ' ')
  [ "$(od -An -tx1 "$1" | tr -s ' \n' ' ')" = "$want" ] ||
    fail "$1 holds $(od -An -c "$1" | tr -s ' ' | head -c 400), not $(printf "$2" | od -An -c | tr -s ' ')"
}
