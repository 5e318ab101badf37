#!/usr/bin/env bash
# The program is killed (kill -9) at random moments of its closes, half of them after a row was
# moved between the lists: every row is still in at least one file, no file is ever partly
# written, and once the program starts again nothing of the save is left over. The same on a
# file system without unnamed temporary files (a FUSE mount), and without /proc. Then what the
# user set up on a list file (a second hard link, an extended attribute, an ACL, set-id bits, a
# group-shared file saved by another member of the group) stays after a save and after killed
# ones.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lists.sh"

: "${KILL_ROUNDS:=200}"
CHECK="/usr/bin/python3 $(dirname "$0")/check_lists.py"
PROGRAM=$BRENVIK
FUSE=""
cleanup_fuse() { [ -z "$FUSE" ] || fusermount -u "$FUSE" 2>/dev/null || umount "$FUSE" 2>/dev/null || true; }
trap 'cleanup_fuse; cleanup' EXIT

start_display

ROWS=100000
universe="$WORK/universe"
seq -f 'row %g' 1 "$ROWS" >"$universe"

# Moves the first pending row to the completed list: selected with the keyboard, as a person may,
# then its menu opened with Shift+F10 and the item clicked.
complete_first_by_keys() {
  xdotool key Tab Down
  xdotool key shift+F10
  wait_popup
  click_popup_item 1 2   # 设置为完成事项
}

kill_loop() {
  local dir=$1 rounds=$2 round delay
  sed 's/$/\r/' "$universe" >"$dir/daiban.txt"
  : >"$dir/wancheng.txt"
  for ((round = 0; round < rounds; round++)); do
    start_app "$dir"
    # The start has finished what the last killed save left.
    [ "$(ls -A "$dir" | wc -l)" = 2 ] || fail "round $round: left over: $(ls -A "$dir")"
    problem=$($CHECK "$dir" "$universe") || fail "round $round, once started again: $problem"
    ((round % 2)) && complete_first_by_keys
    kill -TERM "$APP_PID"
    delay=$((RANDOM % 80))
    sleep "0.0$(printf '%02d' "$delay")"
    kill -KILL "$APP_PID" 2>/dev/null || true
    wait_exit
    # Rows moved one way only are in a file even before the next start finishes the change.
    problem=$($CHECK "$dir" "$universe") || fail "round $round, killed: $problem"
  done
  start_app "$dir"
  xdotool key alt+F4
  expect_exit 0
  [ "$(ls -A "$dir" | wc -l)" = 2 ] || fail "left over at the end: $(ls -A "$dir")"
  problem=$($CHECK "$dir" "$universe") || fail "at the end: $problem"
}

mkdir "$WORK/plain"
kill_loop "$WORK/plain" "$KILL_ROUNDS"

# bindfs passes every call on through FUSE, which has no O_TMPFILE: the temporary files are named
# from the start there.
mkdir "$WORK/under-fuse" "$WORK/fuse"
bindfs "$WORK/under-fuse" "$WORK/fuse"
FUSE="$WORK/fuse"
kill_loop "$WORK/fuse" "$KILL_ROUNDS"
cleanup_fuse
FUSE=""

# Without /proc there is no naming an unnamed file. A sanitized program cannot run there: it
# reads its options and stops its threads for the leak check through /proc.
if ldd "$PROGRAM" | grep libasan >/dev/null; then
  echo "SKIP without /proc: AddressSanitizer needs /proc" >&2
else
  cat >"$WORK/no-proc" <<SCRIPT
#!/bin/sh
exec unshare -m sh -c 'mount -t tmpfs none /proc && exec "\$0"' "$PROGRAM"
SCRIPT
  chmod +x "$WORK/no-proc"
  BRENVIK="$WORK/no-proc"
  mkdir "$WORK/no-proc-lists"
  kill_loop "$WORK/no-proc-lists" $((KILL_ROUNDS / 4))
  BRENVIK=$PROGRAM
fi

# What the user set up on daiban.txt stays. The file's lines end in LF and a save writes CR LF, so
# a partly written file shows.
keep() {
  local name=$1 arrange=$2 check=$3 as=${4:-} round
  local dir="$WORK/keep-$name"
  mkdir "$dir"
  chmod 0777 "$dir"
  seq -f 'row %g' 1 "$ROWS" >"$dir/daiban.txt"
  : >"$dir/wancheng.txt"
  (cd "$dir" && eval "$arrange")
  (cd "$dir" && eval "$check") || fail "$name: the set-up itself"
  if [ -n "$as" ]; then
    printf '#!/bin/sh\nexec %s "%s"\n' "$as" "$PROGRAM" >"$WORK/as-$name"
    chmod +x "$WORK/as-$name"
    BRENVIK="$WORK/as-$name"
  fi
  start_app "$dir"
  xdotool key alt+F4
  expect_exit 0
  (cd "$dir" && eval "$check") || fail "$name: lost by a save"
  for ((round = 0; round < 10; round++)); do
    start_app "$dir"
    kill -TERM "$APP_PID"
    sleep "0.0$((RANDOM % 10))"
    kill -KILL "$APP_PID" 2>/dev/null || true
    wait_exit
  done
  start_app "$dir"
  xdotool key alt+F4
  expect_exit 0
  BRENVIK=$PROGRAM
  [ "$(tr -d '\r' <"$dir/daiban.txt")" = "$(cat "$universe")" ] || fail "$name: the rows changed"
  (cd "$dir" && eval "$check") || fail "$name: lost after killed saves"
  [ "$(ls -A "$dir" | grep -vc '^other-name.txt$')" = 2 ] || fail "$name: left over: $(ls -A "$dir")"
  [ "$(stat -c %s "$dir/daiban.txt")" = "$(($(stat -c %s "$universe") + ROWS))" ] ||
    fail "$name: daiban.txt is not in its written form"
}
keep hard-link 'ln daiban.txt other-name.txt' \
  '[ "$(stat -c %h daiban.txt)" = 2 ] && cmp -s daiban.txt other-name.txt'
keep extended-attribute 'setfattr -n user.origin -v sync daiban.txt' \
  '[ "$(getfattr --only-values -n user.origin daiban.txt 2>/dev/null)" = sync ]'
keep acl 'chmod 0640 daiban.txt && setfacl -m u:65534:rw daiban.txt' \
  'getfacl -n -p daiban.txt 2>/dev/null | grep -qx "user:65534:rw-" && [ "$(stat -c %a daiban.txt)" = 660 ]'
keep set-id-bits 'chown 1234:4321 daiban.txt && chmod 6755 daiban.txt' \
  '[ "$(stat -c "%a %u %g" daiban.txt)" = "6755 1234 4321" ]'
keep group-shared 'chown 1234:4242 daiban.txt wancheng.txt && chmod 0660 daiban.txt wancheng.txt' \
  '[ "$(stat -c "%U %u %g %a" daiban.txt | cut -d" " -f2-)" = "1234 4242 660" ]' \
  'setpriv --reuid=65534 --regid=65534 --groups=4242 --'
echo PASS
