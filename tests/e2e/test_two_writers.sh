#!/usr/bin/env bash
# The list files have other writers: a second copy of the program in the same folder, and other
# programs (an editor, a sync tool, echo >>). Whatever one writer did is still there after the
# other saved. Also: bytes the list does not show, a huge sparse file, a failed second save and a
# file that went away.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lists.sh"

start_display

new_dir() {
  local dir="$WORK/$1"
  mkdir "$dir"
  printf "$2" >"$dir/daiban.txt"
  printf "$3" >"$dir/wancheng.txt"
  echo "$dir"
}

# Two copies in one folder: each adds a row, and they close one after the other, in both orders;
# then one moves a row while the other adds one; then both close at the same instant.
for order in a-first b-first; do
  dir=$(new_dir "two-copies-$order" 'x\r\n' '')
  start_two_copies "$dir"
  each_adds_a_row
  if [ "$order" = a-first ]; then
    close_in_turn use_a
    expect_bytes "$dir/daiban.txt" 'x\r\nfrom a\r\nfrom b\r\n'
  else
    close_in_turn use_b
    expect_bytes "$dir/daiban.txt" 'x\r\nfrom b\r\nfrom a\r\n'
  fi
done

dir=$(new_dir move-and-add 'x\r\ny\r\n' '')
start_two_copies "$dir"
use_a
complete_row 0
use_b
add_row "added in b" 2
close_in_turn
expect_bytes "$dir/daiban.txt" 'y\r\nadded in b\r\n'
expect_bytes "$dir/wancheng.txt" 'x\r\n'

# Both copies make the same change to rows that repeat: each deletes the first "milk", each
# completes "S1". The change is made once: the second "milk", which nobody deleted, stays, and
# "S1" is completed once.
same_change() {
  local name=$1 pending=$2 change=$3 pending_after=$4 completed_after=$5 copy
  dir=$(new_dir "same-change-$name" "$pending" '')
  start_two_copies "$dir"
  for copy in a b; do
    use_$copy
    eval "$change"
  done
  close_in_turn
  expect_bytes "$dir/daiban.txt" "$pending_after"
  expect_bytes "$dir/wancheng.txt" "$completed_after"
}
same_change delete-first-milk 'milk\r\nbread\r\nmilk\r\n' 'delete_row 0' 'bread\r\nmilk\r\n' ''
same_change complete-s1 'S1\r\nS2\r\n' 'complete_row 0' 'S2\r\n' 'S1\r\n'

# A copy held inside its save (a debugger stops it there, with the folder's lock) keeps the other
# waiting only for the lock's patience: the other's close then says so in a box and its window
# stays. Once the first goes on, both rows are saved.
dir=$(new_dir held-save 'x\r\n' '')
start_two_copies "$dir"
each_adds_a_row
use_a
gdb -q -batch -p "$A_PID" -ex 'catch syscall fsync' -ex 'continue' \
  -ex "shell touch '$WORK/held'; while [ ! -e '$WORK/release' ]; do sleep 0.1; done" \
  -ex 'delete' -ex 'detach' >"$WORK/gdb-held.log" 2>&1 &
debugger=$!
wait_until "the debugger to attach" grep -q '^Catchpoint 1' "$WORK/gdb-held.log"
xdotool key alt+F4
wait_until "the first copy to be held in its save" test -e "$WORK/held"
use_b
xdotool key alt+F4
text=$(box_text)
[ "$text" = "Cannot create file \"$dir/daiban.txt\". Resource temporarily unavailable." ] ||
  fail "the waiting copy's box says '$text'"
box_ok
touch "$WORK/release"
wait "$debugger" || true
APP_PID=$A_PID
expect_exit 0
expect_bytes "$dir/daiban.txt" 'x\r\nfrom a\r\n'
use_b
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'x\r\nfrom a\r\nfrom b\r\n'

dir=$(new_dir same-instant 'x\r\n' '')
start_two_copies "$dir"
each_adds_a_row
close_both_at_once
rows=$(tr -d '\r' <"$dir/daiban.txt" | sort | tr '\n' ,)
[ "$rows" = "from a,from b,x," ] || fail "closing at the same instant left: $rows"
[ "$(ls -A "$dir" | wc -l)" = 2 ] || fail "left behind: $(ls -A "$dir")"

# Another program changes daiban.txt while the window is open: what it did stays.
other_program() {
  local name=$1 before=$2 change=$3 after=$4 row=${5:-}
  dir=$(new_dir "other-$name" "$before" '')
  start_app "$dir"
  [ -z "$row" ] || add_row "$row" "$(printf "$before" | tr -cd '\n' | wc -c)"
  (cd "$dir" && eval "$change")
  xdotool key alt+F4
  expect_exit 0
  expect_bytes "$dir/daiban.txt" "$after"
}
other_program append-nothing-changed 'x\r\n' "printf 'appended\\n' >>daiban.txt" 'x\r\nappended\n'
other_program append-row-added 'x\r\n' "printf 'appended\\r\\n' >>daiban.txt" 'x\r\nappended\r\nmine\r\n' mine
other_program delete-one 'x\r\ny\r\nz\r\n' "printf 'x\\r\\nz\\r\\n' >daiban.txt" 'x\r\nz\r\nmine\r\n' mine
other_program edit-one 'x\r\ny\r\n' "printf 'x\\r\\nY edited\\r\\n' >daiban.txt" 'x\r\nY edited\r\nmine\r\n' mine
other_program rename-over 'x\r\n' "printf 'x\\r\\nnew\\r\\n' >.n && mv .n daiban.txt" 'x\r\nnew\r\nmine\r\n' mine

# An editor or a sync tool renames a new version over a list file while the program is inside
# its save, after it read the file and wrote its own new version, before that takes the file's
# place. The debugger holds the program there ($1: a catchpoint or breakpoint) while the other
# program does its change ($3 in the folder); the save then finds it, reads it again and merges.
renamed_during_save() {
  local name=$1 stop=$2 change=$3 pending_after=$4 completed_after=$5 work=$6
  dir=$(new_dir "renamed-$name" 'x\r\ny\r\n' '')
  start_app "$dir"
  eval "$work"
  gdb -q -batch -p "$APP_PID" -ex 'set pagination off' -ex "$stop" -ex 'continue' \
    -ex "shell cd '$dir' && $change" -ex 'delete' -ex 'detach' >"$WORK/gdb-$name.log" 2>&1 &
  local debugger=$!
  wait_until "the debugger to hold the program's save" grep -qE '^(Catchpoint|Breakpoint) 1' "$WORK/gdb-$name.log"
  xdotool key alt+F4
  expect_exit 0
  wait "$debugger" || true
  grep -qE 'hit (Catchpoint|Breakpoint) 1' "$WORK/gdb-$name.log" ||
    fail "renamed-$name: the save never reached its stop: $(cat "$WORK/gdb-$name.log")"
  expect_bytes "$dir/daiban.txt" "$pending_after"
  expect_bytes "$dir/wancheng.txt" "$completed_after"
  [ "$(ls -A "$dir" | wc -l)" = 2 ] || fail "renamed-$name: left behind: $(ls -A "$dir")"
}
# The pending list alone changed: one file, replaced without a record.
renamed_during_save pending 'catch syscall fsync' \
  "printf 'x\\r\\ny\\r\\nedited\\r\\n' >.n && mv .n daiban.txt" \
  'x\r\ny\r\nedited\r\nmine\r\n' '' 'add_row mine 2'
# A row moved: both files change, and the completed one is replaced under the save.
renamed_during_save completed 'catch syscall fsync' \
  "printf 'w\\r\\n' >.n && mv .n wancheng.txt" \
  'y\r\n' 'w\r\nx\r\n' 'complete_row 0'
# The same, after the save's first look at the files, while it writes its record.
renamed_during_save pending-at-record 'break ownfiles::EncodeRecord' \
  "printf 'x\\r\\ny\\r\\nedited\\r\\n' >.n && mv .n daiban.txt" \
  'y\r\nedited\r\n' 'x\r\n' 'complete_row 0'

# Bytes the list does not show: nothing changed leaves the file byte for byte; added rows go after
# all of its bytes.
hidden() {
  local name=$1 file=$2 after=$3 row=${4:-} shown=${5:-0}
  dir=$(new_dir "hidden-$name" "$file" '')
  start_app "$dir"
  [ -z "$row" ] || add_row "$row" "$shown"
  xdotool key alt+F4
  expect_exit 0
  expect_bytes "$dir/daiban.txt" "$after"
}
hidden zero-byte 'one\r\ntw\0o\r\nthree\r\n' 'one\r\ntw\0o\r\nthree\r\n'
hidden zero-byte-row-added 'one\r\ntw\0o\r\nthree\r\n' 'one\r\ntw\0o\r\nthree\r\nmine\r\n' mine 2
hidden utf-16 '\377\376h\0i\0\r\0\n\0' '\377\376h\0i\0\r\0\n\0'
hidden utf-16-row-added '\377\376h\0i\0\r\0\n\0' '\377\376h\0i\0\r\0\n\0mine\r\n' mine 1

# An 8 GiB sparse file opens at once with an empty list, and closing leaves it untouched.
dir=$(new_dir sparse '' '')
truncate -s 8G "$dir/daiban.txt"
before=$(stat -c '%i %Y %s %b' "$dir/daiban.txt")
start_app "$dir"
xdotool key alt+F4
expect_exit 0
[ "$(stat -c '%i %Y %s %b' "$dir/daiban.txt")" = "$before" ] || fail "the sparse file was touched"

locked() { ! flock -n -s "$1" true; }

# daiban.txt cannot be read at the start (another program writes it); at the close it is merged,
# but wancheng.txt cannot be written: nothing is written and the window keeps both lists as they
# were. Once wancheng.txt can be written, the close writes both.
dir=$(new_dir second-save-fails 'theirs\r\n' '')
flock -F -x "$dir/daiban.txt" sleep 600 &
holder=$!
wait_until "the other program's lock" locked "$dir/daiban.txt"
start_app "$dir" box
box_ok
WINDOW=$(wait_window main)
wait_focus "$WINDOW"
stop_process "$holder"
add_row "mine" 0
rm "$dir/wancheng.txt"
mkdir "$dir/wancheng.txt"
xdotool key alt+F4
text=$(box_text)
[ "$text" = "Cannot create file \"$dir/wancheng.txt\". Is a directory." ] || fail "the box says '$text'"
box_ok
expect_bytes "$dir/daiban.txt" 'theirs\r\n'
type_text "-"
click_client 100 66
wait_entry "mine"   # the pending list still holds only its own row
rmdir "$dir/wancheng.txt"
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'theirs\r\nmine\r\n'

# A file that could not be read at the start and is gone at the close is written with the list.
dir=$(new_dir vanished 'theirs\r\n' '')
flock -F -x "$dir/daiban.txt" sleep 600 &
holder=$!
wait_until "the other program's lock" locked "$dir/daiban.txt"
start_app "$dir" box
box_ok
WINDOW=$(wait_window main)
wait_focus "$WINDOW"
stop_process "$holder"
rm "$dir/daiban.txt"
add_row "mine" 0
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'mine\r\n'
echo PASS
