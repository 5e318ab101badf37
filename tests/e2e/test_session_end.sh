#!/usr/bin/env bash
# The session ends from outside the window, as on a Linux desktop: the session's end (SIGTERM),
# a closed terminal (SIGHUP) and Ctrl+C (SIGINT) each save both lists and end the program with 0;
# a save that fails then keeps the window and shows why; the display going away saves first.
source "$(dirname "$0")/lib.sh"

start_display

# Adds a row as a person does, and waits until it is there: a click on the new row (number $2,
# from 0, of rows 19 pixels high) copies it back into the entry box, which held something else
# meanwhile.
add_row() {
  type_text "$1"
  click_client 552 32   # 添加
  type_text "-"
  click_client 100 $((66 + 19 * ${2:-0}))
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

# A log-off through a real session manager. The program saves and answers yes; another program
# refuses and the manager cancels; the session is a normal one again, and what is added then is
# saved by Alt+F4. A refusal shows why; a log-off that goes through saves nothing a second time.
coproc SM { exec "$XSMP_MANAGER" 2>"$WORK/sm.log"; }
read -r -t 30 SESSION_MANAGER <&"${SM[0]}" || fail "the session manager gave no address"
export SESSION_MANAGER
ask_manager() {
  local answer
  echo "$1" >&"${SM[1]}"
  read -r -t 60 answer <&"${SM[0]}" || answer="(no answer)"
  [ "$answer" = "$2" ] || fail "the session manager answered '$answer' to '$1', not '$2'"
}

dir=$(new_lists logoff)
start_app "$dir"
echo wait-client >&"${SM[1]}" && read -r -t 60 _ <&"${SM[0]}" || fail "the program did not register"
add_row "before the log-off"
ask_manager "save shutdown" "done success"
[ "$(cat "$dir/daiban.txt")" = "$(printf 'before the log-off\r')" ] || fail "the log-off did not save"
ask_manager cancel ok
add_row "after the cancelled log-off" 1
xdotool key alt+F4
expect_exit 0
[ "$(cat "$dir/daiban.txt")" = "$(printf 'before the log-off\r\nafter the cancelled log-off\r')" ] ||
  fail "daiban.txt holds $(od -c "$dir/daiban.txt") after the cancelled log-off"

dir=$(new_lists refused)
start_app "$dir"
echo wait-client >&"${SM[1]}" && read -r -t 60 _ <&"${SM[0]}" || fail "the program did not register"
add_row "not yet"
chmod 0444 "$dir/daiban.txt"
echo "save shutdown" >&"${SM[1]}"
text=$(box_text)
[ "$text" = "Cannot create file \"$dir/daiban.txt\". Permission denied." ] || fail "the box says '$text'"
box_ok
read -r -t 60 answer <&"${SM[0]}"
[ "$answer" = cancelled ] || fail "a failed save answered '$answer' to the log-off"
ask_manager cancel ok
chmod 0644 "$dir/daiban.txt"
ask_manager "save shutdown" "done success"
touch -d '2001-01-01' "$dir/daiban.txt"
ask_manager die gone
expect_exit 0
[ "$(stat -c %Y "$dir/daiban.txt")" = "$(date -d '2001-01-01' +%s)" ] || fail "the end of the session saved again"
[ "$(cat "$dir/daiban.txt")" = "$(printf 'not yet\r')" ] || fail "daiban.txt holds $(od -c "$dir/daiban.txt")"
echo quit >&"${SM[1]}"
unset SESSION_MANAGER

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
