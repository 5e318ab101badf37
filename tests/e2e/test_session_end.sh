#!/usr/bin/env bash
# The session ends from outside the window, as on a Linux desktop: the session's end (SIGTERM),
# a closed terminal (SIGHUP) and Ctrl+C (SIGINT) each save both lists and end the program with 0;
# a save that fails then keeps the window and shows why; the display going away saves first.
source "$(dirname "$0")/lib.sh"

start_display

# Adds a row as a person does, and waits until it is there: a click on the first pending row
# copies it back into the entry box, which held something else meanwhile.
add_row() {
  type_text "$1"
  click_client 552 32   # 添加
  type_text "-"
  click_client 100 68   # the first pending row
  wait_entry "$1"
}

new_lists() {
  local dir="$WORK/$1"
  mkdir "$dir"
  : >"$dir/daiban.txt"
  printf 'done\r\n' >"$dir/wancheng.txt"
  echo "$dir"
}

for signal in TERM HUP INT; do
  dir=$(new_lists "$signal")
  start_app "$dir"
  add_row "买牛奶 $signal"
  kill -"$signal" "$APP_PID"
  expect_exit 0
  [ "$(cat "$dir/daiban.txt")" = "$(printf '买牛奶 %s\r' "$signal")" ] ||
    fail "SIG$signal: daiban.txt holds $(od -c "$dir/daiban.txt")"
  [ "$(cat "$dir/wancheng.txt")" = "$(printf 'done\r')" ] || fail "SIG$signal: wancheng.txt changed"
done

# A read-only list file: the signal shows the box, the program stays with its rows; once the file
# can be written, the next signal saves and ends.
dir=$(new_lists readonly)
chmod 0444 "$dir/daiban.txt"
start_app "$dir"
add_row "keep me"
kill -TERM "$APP_PID"
text=$(box_text)
[ "$text" = "Cannot create file \"$dir/daiban.txt\". Permission denied." ] || fail "the box says '$text'"
box_ok
[ -n "$(find_window main)" ] || fail "the window closed after a failed save"
kill -0 "$APP_PID" || fail "the program ended after a failed save"
chmod 0644 "$dir/daiban.txt"
kill -TERM "$APP_PID"
expect_exit 0
[ "$(cat "$dir/daiban.txt")" = "$(printf 'keep me\r')" ] || fail "daiban.txt holds $(od -c "$dir/daiban.txt")"

# The X server goes away under the program: the row is saved before the toolkit ends it, and
# standard error says what was saved.
dir=$(new_lists lost-display)
start_app "$dir"
add_row "saved when the display went"
stop_process "$XVFB_PID"
XVFB_PID=""
wait_exit
[ "$(cat "$dir/daiban.txt")" = "$(printf 'saved when the display went\r')" ] ||
  fail "daiban.txt holds $(od -c "$dir/daiban.txt") after the display went away"
grep -q "saved $dir/daiban.txt" "$WORK/app.log" || fail "standard error does not say what was saved"
echo PASS
