# Helpers for driving the real program as a person would, with xdotool under an X server of the
# test's own. Source it from a test script after setting BRENVIK to the program's path.
#
# Every helper waits on what the program shows (a window mapped, the keyboard focus, the entry
# box's text read back, a menu open, a box gone), never on time alone. A wait gives up after
# E2E_PATIENCE seconds (default 30) and fails the test, naming what it waited for; that is a guard
# against a hang, not a measure.
#
# The program's exit status is collected by the shell that started it: call start_app and
# wait_exit / expect_exit in the test script's own shell, never inside $( ) or a pipe. Helpers
# that print a value (find_window, wait_window, entry_text, box_text, window_geometry) may be
# called inside $( ); a failure there still ends the whole test.
#
# What a test may read:
#   WORK     a scratch directory, removed at exit
#   DISPLAY  the X display of start_display; XVFB_PID its server
#   APP_PID  the program of start_app, until wait_exit has collected it
#   WINDOW   the main window, BOX the error message box, POPUP the last menu seen (X window ids)
#   APP_RC   the exit status that wait_exit collected
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
source "$(dirname "${BASH_SOURCE[0]}")/texts.sh"

: "${BRENVIK:?the program to test}"
: "${E2E_PATIENCE:=30}"
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
APP_RC=""
WINDOW=""
BOX=""
POPUP=""
FOUND=""
SEEN=""

# Ends what the test started, the program first, each by its pid.
cleanup() {
  stop_process "$APP_PID"
  stop_process "$XVFB_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT
# A failure inside $( ) signals the test's shell, which then ends as failed.
trap 'exit 1' USR1

# Ends the test as failed, with the program's output and a picture of the screen.
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$WORK/app.log" ]; then
    echo "--- the program's output:" >&2
    cat "$WORK/app.log" >&2
  fi
  if [ -n "${DISPLAY:-}" ] && import -window root "$WORK/failure.png" 2>/dev/null; then
    cp "$WORK/failure.png" "${E2E_ARTIFACTS:-/tmp}/brenvik-e2e-failure.png" 2>/dev/null || true
  fi
  if [ "$BASHPID" != "$$" ]; then kill -USR1 "$$"; fi
  exit 1
}

# Repeats a command until it succeeds: wait_until DESCRIPTION COMMAND [ARGUMENT...]. Fails the
# test with "gave up waiting for DESCRIPTION" after E2E_PATIENCE seconds, or at once when the
# program has ended meanwhile. A command may put what it last saw into SEEN for that message.
wait_until() {
  local what=$1 end=$((SECONDS + E2E_PATIENCE))
  shift
  SEEN=""
  until "$@"; do
    if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      fail "the program ended while waiting for $what"
    fi
    ((SECONDS < end)) || fail "gave up waiting for $what${SEEN:+ (last seen: $SEEN)}"
    sleep 0.1
  done
}

# A display of our own, whatever number is free.
start_display() {
  local number="$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
  XVFB_PID=$!
  wait_until "Xvfb to announce its display" test -s "$number"
  DISPLAY=":$(head -n1 "$number")"
  export DISPLAY
}

# Whether a window manager runs on the display: its root names a window that names itself.
wm_running() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [ -n "$check" ] &&
    [ "$(xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '{print $NF}')" = "$check" ]
}

# Whether a window exists and is mapped on the screen.
window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_gone() { ! window_viewable "$1"; }

# Prints the program's visible window of a kind: "main" for the 624x546 main window, "box" for
# any other window named Brenvik (the error message box); nothing when there is none.
find_window() {
  local kind=$1 w size
  for w in $(xdotool search --onlyvisible --name '^Brenvik$' 2>/dev/null); do
    size=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry:/ {print $2}')
    if [ "$kind" = main ] && [ "$size" = 624x546 ]; then echo "$w"; return; fi
    if [ "$kind" = box ] && [ -n "$size" ] && [ "$size" != 624x546 ]; then echo "$w"; return; fi
  done
}

# Waits until a window of the kind is mapped; prints its id.
wait_window() {
  wait_until "a $1 window to be shown" window_found "$1"
  echo "$FOUND"
}
window_found() { FOUND=$(find_window "$1") && [ -n "$FOUND" ]; }

# Waits until the window holds the keyboard focus.
wait_focus() { wait_until "window $1 to get the keyboard focus" has_focus "$1"; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Starts the program in directory $1, with the test's environment (set variables before the
# call, e.g. LC_ALL=zh_CN.UTF-8 start_app "$dir"). Waits for the main window, mapped and holding
# the keyboard focus, as WINDOW; with "box" as $2 it waits for an error message box instead, as
# BOX. The program's output goes to $WORK/app.log.
start_app() {
  local dir=$1 first=${2:-main}
  [ "$BASHPID" = "$$" ] || fail "start_app must run in the test's own shell"
  (cd "$dir" && exec "$BRENVIK") >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  APP_RC=""
  if [ "$first" = box ]; then
    BOX=$(wait_window box)
  else
    WINDOW=$(wait_window main)
    wait_focus "$WINDOW"
  fi
}

# Waits for the program to end and sets APP_RC to its exit status.
wait_exit() {
  [ "$BASHPID" = "$$" ] ||
    fail "wait_exit must run in the shell that started the program, not inside \$( ) or a pipe"
  [ -n "$APP_PID" ] || fail "no program to wait for"
  local pid=$APP_PID end=$((SECONDS + E2E_PATIENCE))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "gave up waiting for the program to end"
    sleep 0.1
  done
  APP_RC=0
  wait "$pid" || APP_RC=$?
  APP_PID=""
}

# Waits for the program to end and fails unless its exit status is $1.
expect_exit() {
  wait_exit
  [ "$APP_RC" = "$1" ] || fail "the program ended with exit status $APP_RC, not $1"
}

# The window's outer geometry as WIDTHxHEIGHT+X+Y (of $1, else of WINDOW).
window_geometry() {
  xwininfo -id "${1:-$WINDOW}" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {printf "%sx%s+%s+%s\n", w, h, x, y}'
}

# Moves the pointer to a point of the main window's client area, which starts 7 right of and 27
# below the window's outer corner, wherever the window is now.
point_client() {
  local x y
  read -r x y < <(window_geometry | awk -F'[x+]' '{print $3, $4}')
  xdotool mousemove $((x + 7 + $1)) $((y + 27 + $2))
}

# Clicks at a point of the client area, with button $3 (default 1, the left one).
click_client() {
  point_client "$1" "$2"
  xdotool click "${3:-1}"
}

# Presses keys (xdotool key names) in the focused window and prints the text that the program
# then puts on the clipboard. Our own marker holds the clipboard until the program takes it, so a
# copy left from before is never read. Returns 1, printing nothing, when nothing is copied.
copied_text() {
  local marker="brenvik-e2e-$$-$RANDOM$RANDOM" owner copy="" end
  printf '%s' "$marker" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  owner=$!
  wait_until "our marker on the clipboard" clipboard_is "$marker"
  # Where the keyboard is another display's (a nested compositor's), KEY_DISPLAY names it.
  DISPLAY=${KEY_DISPLAY:-$DISPLAY} xdotool key "$@"
  end=$((SECONDS + E2E_PATIENCE))
  while :; do
    copy=$(xclip -o -selection clipboard 2>/dev/null) || copy=$marker
    [ "$copy" != "$marker" ] && break
    if ((SECONDS >= end)); then
      stop_process "$owner"
      return 1
    fi
    sleep 0.1
  done
  stop_process "$owner"
  printf '%s\n' "$copy"
}
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

# The entry box's place in the client area.
ENTRY_X=288
ENTRY_Y=33

# Prints the entry box's text: clicks into it, selects all and copies. The box must hold text.
entry_text() {
  click_client "$ENTRY_X" "$ENTRY_Y"
  copied_text ctrl+a ctrl+c || fail "nothing could be copied from the entry box"
}

# Waits until the entry box holds $1.
wait_entry() { wait_until "the entry box to hold '$1'" entry_holds "$1"; }
entry_holds() { SEEN=$(entry_text) && [ "$SEEN" = "$1" ]; }

# Types $1 (not empty) into the entry box in place of its text, reads it back, and types again,
# more slowly each time, until the box holds exactly that: under load a typed character can be
# lost (xdotool maps a key for a character the keyboard lacks and the program may read the map
# after it is undone).
type_text() {
  local want=$1 got="" delay
  [ -n "$want" ] || fail "type_text needs text to type"
  for delay in 60 120 250 500 1000; do
    click_client "$ENTRY_X" "$ENTRY_Y"
    xdotool key ctrl+a
    xdotool type --delay "$delay" "$want"
    if got=$(copied_text ctrl+a ctrl+c) && [ "$got" = "$want" ]; then return 0; fi
    echo "typing '$want' ${delay} ms a key left '$got' in the entry box" >&2
  done
  fail "could not type '$want' into the entry box; it holds '$got'"
}

# Waits until the program shows a menu (any window of its own besides the main window) and sets
# POPUP to it. Run it in the test's own shell.
wait_popup() { wait_until "a menu to open" popup_shown; }
popup_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    if [ "$w" != "$WINDOW" ] && [ "$w" != "$BOX" ]; then
      POPUP=$w
      return 0
    fi
  done
  return 1
}

# Clicks item $1 of the open menu's $2 items of equal height (a menu without separators) and
# waits until the menu has closed.
click_popup_item() {
  local n=$1 count=$2 w h x y
  read -r w h x y < <(window_geometry "$POPUP" | awk -F'[x+]' '{print $1, $2, $3, $4}')
  xdotool mousemove $((x + w / 2)) $((y + (2 * n - 1) * h / (2 * count))) click 1
  wait_until "the menu to close" window_gone "$POPUP"
}

# Prints the text of the message box now shown (after waiting for it and its focus), copied with
# Ctrl+C as from any system message box.
box_text() {
  local box copy
  box=$(wait_window box)
  wait_focus "$box"
  copy=$(copied_text ctrl+c) || fail "the message box gave no text on Ctrl+C"
  sed -n '4p' <<<"$copy"
}

# Confirms the message box now shown with Enter and waits until it is gone.
box_ok() {
  local box
  box=$(wait_window box)
  wait_focus "$box"
  xdotool key Return
  wait_until "the message box to close" window_gone "$box"
}
