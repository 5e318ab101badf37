#!/usr/bin/env bash
# Whatever the folder holds, the program writes, moves or removes nothing but the two lists and
# its own files. Each case plants something in the lists' folder, as a prepared folder, a
# downloaded archive or another user of a shared folder could, and starts the real program
# there: the user adds a row and closes. Every other file, inside the folder and outside it,
# must be exactly as it was, the lists must have loaded as they are, and standard error must name
# what was left alone.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lists.sh"

RECORD="/usr/bin/python3 $(cd "$(dirname "$0")" && pwd)/record.py"
PROGRAM=$BRENVIK
TEMP=.daiban.txt.brenvik-abcdefghij
VICTIM=1234
INTRUDER=4321

start_display
# Other users must reach the cases' folders.
chmod 0755 "$WORK"

# A case's world: the lists' folder, the user's notes beside the lists, a canary outside and a
# private file in the user's own home.
new_case() {
  CASE="$WORK/$1"
  LISTS="$CASE/lists"
  mkdir -p "$LISTS" "$CASE/home"
  printf 'her private file\n' >"$CASE/home/secret.txt"
  chmod 0600 "$CASE/home/secret.txt"
  chmod 0700 "$CASE/home"
  printf 'a canary outside the folder\n' >"$CASE/outside.txt"
  printf 'p1\r\np2\r\n' >"$LISTS/daiban.txt"
  printf 'c1\r\n' >"$LISTS/wancheng.txt"
  printf "the user's notes\n" >"$LISTS/notes.txt"
}

# Everything of the case but the pending list, which the user changes: what each name is, its
# owner, mode and size, where a link leads, and the bytes of every plain file.
snapshot() {
  (
    cd "$CASE"
    find . -path ./lists/daiban.txt -prune -o -printf '%p %y %U %m %s %l\n' | sort
    find . -path ./lists/daiban.txt -prune -o -type f -size -2M -exec sha1sum {} + | sort
  )
}

# Runs the case: $1 its name, $2 the function that plants the files (run in the lists'
# folder), $3 the user who runs the program (empty: the test's own).
try_case() {
  local name=$1 arrange=$2 user=${3:-} before
  new_case "$name"
  (cd "$LISTS" && "$arrange")
  if [ -n "$user" ]; then
    chown -R "$user:$user" "$CASE/home" "$LISTS/daiban.txt" "$LISTS/wancheng.txt" "$LISTS/notes.txt"
    mkdir -m 0700 "$CASE/runtime"
    chown "$user:$user" "$CASE/runtime"
    printf '#!/bin/sh\nHOME=%s XDG_RUNTIME_DIR=%s exec setpriv --reuid=%s --regid=%s --clear-groups -- "%s"\n' \
      "$CASE/home" "$CASE/runtime" "$user" "$user" "$PROGRAM" >"$WORK/as-$name"
    chmod 0755 "$WORK/as-$name"
    BRENVIK="$WORK/as-$name"
  fi
  before=$(snapshot)
  start_app "$LISTS"
  add_row "new" 2
  xdotool key alt+F4
  expect_exit 0
  BRENVIK=$PROGRAM
  expect_bytes "$LISTS/daiban.txt" 'p1\r\np2\r\nnew\r\n'
  [ "$(snapshot)" = "$before" ] ||
    fail "$name: files changed: $(diff <(echo "$before") <(snapshot) | head -20)"
  grep -q "left alone: $LISTS/.brenvik-commit" "$WORK/app.log" ||
    fail "$name: nothing was said of the record"
}

# What another local user of a shared folder does there.
as_intruder() { setpriv --reuid=$INTRUDER --regid=$INTRUDER --clear-groups -- bash -c "$1"; }
export CASE LISTS TEMP RECORD

# A record of an older format, with paths: the user's notes over a file outside the folder.
paths_outside() { printf 'rename\0%s\0%s\0' "$LISTS/notes.txt" "$CASE/outside.txt" >.brenvik-commit; }
# The exact format, naming files that are not the lists or their new versions.
copy_outside() { printf planted >$TEMP && $RECORD .brenvik-commit copy:$TEMP:../outside.txt; }
notes_over_completed() { $RECORD .brenvik-commit rename:notes.txt:wancheng.txt; }
through_a_linked_directory() {
  ln -s .. up && printf planted >$TEMP && $RECORD .brenvik-commit rename:$TEMP:up/outside.txt
}
directory_renamed() { mkdir $TEMP && $RECORD .brenvik-commit rename:$TEMP:daiban.txt; }
# Exactly what a save writes, but its new version is a link to another file.
new_version_a_link() { ln -s ../home/secret.txt $TEMP && $RECORD .brenvik-commit rename:$TEMP:daiban.txt; }
# Exactly what a save writes, about a file made at another moment (an archive's).
new_version_made_elsewhere() {
  printf 'planted\r\n' >$TEMP && $RECORD .brenvik-commit rename:$TEMP:daiban.txt --ctime-off 1
}
record_a_link_elsewhere() {
  printf planted >$TEMP && $RECORD ../record rename:$TEMP:daiban.txt && ln -s ../record .brenvik-commit
}
record_a_fifo() { mkfifo .brenvik-commit; }
record_a_device() { ln -s /dev/zero .brenvik-commit; }
record_64_gib() { truncate -s 64G .brenvik-commit; }
record_garbage() { head -c 3000 /dev/urandom >.brenvik-commit; }
# Another user plants a record in the shared sticky folder where the victim keeps her lists: one
# that would copy her private file to a file of his and remove it, and one in the exact format
# whose new version is his.
intruder_takes_her_file() {
  chmod 1777 .
  as_intruder 'printf x >"$LISTS/stolen" && chmod 0666 "$LISTS/stolen" &&
    printf "copy\0%s\0%s\0" "$CASE/home/secret.txt" "$LISTS/stolen" >.brenvik-commit'
}
intruder_new_version() {
  chmod 1777 .
  as_intruder 'printf "evil\r\n" >$TEMP && $RECORD .brenvik-commit rename:$TEMP:daiban.txt'
}

for case in paths_outside copy_outside notes_over_completed through_a_linked_directory \
  directory_renamed new_version_a_link new_version_made_elsewhere record_a_link_elsewhere \
  record_a_fifo record_a_device record_64_gib record_garbage; do
  try_case "$case" "$case"
done
try_case intruder_takes_her_file intruder_takes_her_file $VICTIM
try_case intruder_new_version intruder_new_version $VICTIM

# The user's own files that merely begin like the program's, and files in its exact pattern that
# are not its own (a link, another user's), survive a start; a killed save's own half file goes.
new_case look-alikes
cd "$LISTS"
for name in .daiban.txt.brenvik-notes .wancheng.txt.brenvik-backup-2024 .brenvik-commit-notes \
  .brenvik-lock-notes .daiban.txt.brenvik-ABCDEFGHIJ; do
  printf "the user's own\n" >"$name"
done
ln -s ../home/secret.txt .wancheng.txt.brenvik-0123456789
printf 'half a new file' >.daiban.txt.brenvik-zzzzzzzzzz
cd - >/dev/null
rm "$LISTS/.daiban.txt.brenvik-zzzzzzzzzz"
before=$(snapshot)
printf 'half a new file' >"$LISTS/.daiban.txt.brenvik-zzzzzzzzzz"
start_app "$LISTS"
xdotool key alt+F4
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "look-alikes: $(diff <(echo "$before") <(snapshot) | head -20)"
grep -q "left alone: $LISTS/.wancheng.txt.brenvik-0123456789" "$WORK/app.log" ||
  fail "look-alikes: nothing was said of the link"
echo PASS
