#!/usr/bin/env bash
# The command line: --help and --version answer on standard output and exit 0, without a display
# and without touching the lists; any other argument is refused with one line on standard error
# and exit status 2, also without them; the toolkit's own options keep working.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lists.sh"

dir="$WORK/lists"
mkdir "$dir"
printf 'p\r\n' >"$dir/daiban.txt"
: >"$dir/wancheng.txt"
before=$(cd "$dir" && ls -l --time-style=full-iso)

# Runs the program in the lists' folder without a display: its status, then what it printed.
ask() {
  local status=0
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY "$BRENVIK" "$@") >"$WORK/out" 2>"$WORK/err" ||
    status=$?
  echo "$status"
}
expect_answer() {
  local want_status=$1 want_out=$2 want_err=$3 status
  shift 3
  status=$(ask "$@")
  [ "$status" = "$want_status" ] || fail "brenvik $*: exit status $status, not $want_status"
  if [ -n "$want_out" ]; then
    grep -q "$want_out" "$WORK/out" || fail "brenvik $*: printed '$(cat "$WORK/out")'"
  else
    [ ! -s "$WORK/out" ] || fail "brenvik $*: printed '$(cat "$WORK/out")'"
  fi
  if [ -n "$want_err" ]; then
    [ "$(wc -l <"$WORK/err")" = 1 ] && grep -q "$want_err" "$WORK/err" ||
      fail "brenvik $*: said '$(cat "$WORK/err")'"
  else
    [ ! -s "$WORK/err" ] || fail "brenvik $*: said '$(cat "$WORK/err")'"
  fi
  [ "$(cd "$dir" && ls -l --time-style=full-iso)" = "$before" ] || fail "brenvik $*: touched the lists"
}
expect_answer 0 '^Usage: brenvik' '' --help
expect_answer 0 '^Usage: brenvik' '' -h
expect_answer 0 '^Brenvik [0-9]' '' --version
expect_answer 2 '' "^brenvik: unknown option '--bogus'" --bogus
expect_answer 2 '' "^brenvik: it takes no arguments: 'notes.txt'" notes.txt
expect_answer 2 '' "^brenvik: option '-display' needs a value" -display

# The toolkit's own option names the display the window opens on, with none in the environment.
start_display
printf '#!/bin/sh\nunset DISPLAY WAYLAND_DISPLAY\nexec "%s" -display "%s"\n' "$BRENVIK" "$DISPLAY" \
  >"$WORK/with-display"
chmod +x "$WORK/with-display"
BRENVIK="$WORK/with-display"
start_app "$dir"
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'p\r\n'
echo PASS
