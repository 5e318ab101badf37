# Helpers for running the real program natively on Wayland compositors started here, headless:
# sway with wayvnc (whose virtual pointer and keyboard rfbinput.py drives), weston on its headless
# backend, and weston on its X11 backend inside an Xvfb of our own (whose pointer and keyboard
# xdotool drives). Source it; set BRENVIK to the program's path first.
#
# The compositors refuse to run as root (sway) or need not (weston): as root they run as the
# unprivileged uid 65534 with HOME and XDG_RUNTIME_DIR in a scratch directory of theirs. The
# program runs as the caller, with a runtime directory of its own, and reaches the compositor
# through the absolute path of its socket. The whole script runs on a private D-Bus.
set -euo pipefail

: "${BRENVIK:?the program to test}"
# How long a wait goes on before it fails the test: a guard against a hang, not a measure.
: "${E2E_PATIENCE:=30}"
if [ -z "${BRENVIK_PRIVATE_BUS:-}" ]; then
  BRENVIK_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/processes.sh"
PYTHON=/usr/bin/python3
WORK=$(mktemp -d)
chmod 755 "$WORK"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

APP_PID=""
APP_STATUS=""
GDB_PID=""        # a debugger holding the program, which must let go of it first
COMPOSITOR_PID=""
XVFB_PID=""
X_DISPLAY=""      # the X server weston's X11 backend shows its output in
VNC_PID=""
RFB_PID=""
WATCH_PID=""
DESKTOP=""        # the compositor's scratch HOME, with its runtime directory in it
WAYLAND_SOCKET="" # absolute path of the compositor's socket
# The output's size. A power of two each way: the virtual pointer moves to fractions of the
# output, and only those fractions come back to whole pixels exactly.
SCREEN_W=1024
SCREEN_H=1024
# Weston's X11 backend learns where the pointer is when it enters weston's window and follows it
# by its relative moves from then on; it turns the place where it entered into output coordinates
# with a transformation that the output has only once weston has drawn it. A pointer that is over
# the window as it is mapped can enter before that, and weston's pointer then stands at (0, 0),
# off from the X server's for good. So the X screen is taller than the output by these rows,
# where the pointer waits until weston has drawn its desktop.
X_PARKING_ROWS=64

cleanup() {
  set +e
  stop_process "$GDB_PID"
  stop_process "$APP_PID"
  stop_process "$WATCH_PID"
  stop_process "${RFB_PID:-}"
  stop_process "$VNC_PID"
  stop_process "$COMPOSITOR_PID"
  stop_process "$XVFB_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

fail() {
  echo "FAIL: $*" >&2
  if [ -z "${FAILING:-}" ] && { [ -n "${RFB_PID:-}" ] || [ -n "$X_DISPLAY" ]; }; then
    FAILING=1
    snap "${E2E_ARTIFACTS:-/tmp}/brenvik-$(basename "$0" .sh)-failure.ppm" || true
  fi
  for log in "$WORK"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Runs what follows it as the desktop's user: uid 65534 when we are root, else ourselves. Each
# command execs the next, so that $! of a command started in the background with it is the
# compositor's own pid.
AS_DESKTOP_USER=()
[ "$(id -u)" -ne 0 ] || AS_DESKTOP_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)

new_desktop_home() {
  DESKTOP="$WORK/desktop"
  mkdir -p "$DESKTOP/runtime"
  chmod 700 "$DESKTOP/runtime"
  [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$DESKTOP"
}

# Waits for a file that a process of ours makes; fails with what it says when it is not there.
wait_file() {
  local file=$1 what=$2
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    [ -e "$file" ] && return
    sleep 0.1
  done
  fail "$what"
}

# Sway on its headless backend with one output of SCREEN_W x SCREEN_H, and wayvnc on it. Extra
# lines for sway's configuration come on stdin.
start_sway() {
  new_desktop_home
  {
    echo "output HEADLESS-1 resolution ${SCREEN_W}x${SCREEN_H} position 0 0"
    echo "seat seat0 hide_cursor 0"
    cat
  } >"$DESKTOP/sway.conf"
  chmod 644 "$DESKTOP/sway.conf"
  "${AS_DESKTOP_USER[@]}" env -i -C "$DESKTOP" PATH=/usr/bin:/bin HOME="$DESKTOP" \
    XDG_RUNTIME_DIR="$DESKTOP/runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$DESKTOP/sway.conf" >"$WORK/sway.log" 2>&1 &
  COMPOSITOR_PID=$!
  local socket=""
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    socket=$(find "$DESKTOP/runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
    [ -n "$socket" ] &&
      [ -n "$(find "$DESKTOP/runtime" -maxdepth 1 -type s -name 'sway-ipc.*')" ] && break
    kill -0 "$COMPOSITOR_PID" 2>/dev/null || fail "sway did not start"
    sleep 0.1
  done
  [ -n "$socket" ] || fail "sway made no socket"
  WAYLAND_SOCKET=$socket
  export SWAYSOCK
  SWAYSOCK=$(find "$DESKTOP/runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)
  swaymsg -t get_version >/dev/null || fail "sway does not answer"

  "${AS_DESKTOP_USER[@]}" env -i -C "$DESKTOP" PATH=/usr/bin:/bin HOME="$DESKTOP" \
    XDG_RUNTIME_DIR="$DESKTOP/runtime" WAYLAND_DISPLAY="$(basename "$WAYLAND_SOCKET")" \
    wayvnc --unix-socket "$DESKTOP/runtime/vnc" >"$WORK/wayvnc.log" 2>&1 &
  VNC_PID=$!
  wait_file "$DESKTOP/runtime/vnc" "wayvnc did not start"
  coproc RFB { exec "$PYTHON" "$E2E_DIR/rfbinput.py" "$DESKTOP/runtime/vnc" 2>"$WORK/rfb.log"; }
  RFB_PID=$!
  vnc move 1 1
}

# Weston with one output of SCREEN_W x SCREEN_H; its weston.ini on stdin. On its headless backend
# (no input devices at all), or with "x11" on its X11 backend, showing the output in an Xvfb of
# our own whose pointer and keyboard are its seat's.
start_weston() {
  local backend=headless-backend.so
  new_desktop_home
  cat >"$DESKTOP/weston.ini"
  chmod 644 "$DESKTOP/weston.ini"
  if [ "${1:-}" = x11 ]; then
    backend=x11-backend.so
    Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x$((SCREEN_H + X_PARKING_ROWS))x24" -nolisten tcp \
      -noreset 3>"$WORK/x-display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$WORK/x-display" ] && break
      sleep 0.1
    done
    [ -s "$WORK/x-display" ] || fail "Xvfb did not start"
    X_DISPLAY=":$(head -n1 "$WORK/x-display")"
    xdo mousemove 0 $((SCREEN_H + X_PARKING_ROWS / 2))
  fi
  "${AS_DESKTOP_USER[@]}" env -i -C "$DESKTOP" PATH=/usr/bin:/bin HOME="$DESKTOP" \
    XDG_RUNTIME_DIR="$DESKTOP/runtime" ${X_DISPLAY:+DISPLAY="$X_DISPLAY"} \
    weston --backend="$backend" --socket=wayland-brenvik --width="$SCREEN_W" \
    --height="$SCREEN_H" --config="$DESKTOP/weston.ini" --logger-scopes=log,proto \
    >"$WORK/weston.log" 2>&1 &
  COMPOSITOR_PID=$!
  WAYLAND_SOCKET="$DESKTOP/runtime/wayland-brenvik"
  wait_file "$WAYLAND_SOCKET" "weston did not start"
  # Its shell has put up the background and the panel (which the usable area leaves out) once it
  # says the desktop is ready; weston's protocol log shows that.
  wait_weston_log "weston's desktop never became ready" \
    '/ rq weston_desktop_shell@[0-9]+\.desktop_ready\(\)/ { found = 1; exit } END { exit !found }'
  [ -n "$X_DISPLAY" ] || return 0
  # Weston has drawn its output once it answers a frame callback of the desktop's.
  wait_weston_log "weston never showed a frame of its desktop" '
    { client = $4; id = $0; sub(/.*wl_callback@/, "", id); sub(/[^0-9].*/, "", id) }
    / rq weston_desktop_shell@[0-9]+\.desktop_ready\(\)/ { shell = client }
    / rq wl_surface@[0-9]+\.frame\(new id wl_callback@/ { frame[client, id] = 1 }
    / rq wl_display@[0-9]+\.sync\(new id wl_callback@/ { delete frame[client, id] }
    / ev wl_callback@[0-9]+\.done\(/ && (client, id) in frame {
      drawn[client] = 1
      delete frame[client, id]
    }
    END { exit !(shell in drawn) }'
  # Now the pointer enters weston's window, over the desktop's background, which covers the
  # output from its top-left corner: weston's pointer is where the X server's is.
  local mark cx=$((SCREEN_W / 2)) cy=$((SCREEN_H / 2))
  mark=$(wc -l <"$WORK/weston.log")
  xdo mousemove "$cx" "$cy"
  wait_weston_log "weston's pointer did not come to ($cx, $cy) with the X server's" \
    -v mark="$mark" -v at="$cx.000000, $cy.000000)" \
    'NR > mark && / ev wl_pointer@[0-9]+\.(enter|motion)\(/ && index($0, at) { found = 1; exit }
    END { exit !found }'
}

# Waits until an awk program (with its options before it) over weston's log ends with 0; fails
# saying $1 if it never does.
wait_weston_log() {
  local what=$1
  shift
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    awk "$@" "$WORK/weston.log" && return
    sleep 0.1
  done
  fail "$what"
}

# One command to the VNC client; its answer goes to $VNC_ANSWER.
vnc() {
  echo "$*" >&"${RFB[1]}"
  IFS= read -r -t 20 VNC_ANSWER <&"${RFB[0]}" || fail "the VNC client did not answer '$*'"
  case $VNC_ANSWER in error*) fail "VNC: $VNC_ANSWER" ;; esac
}
# The screen as a PPM picture, through VNC or from the X server weston shows its output in.
snap() {
  if [ -n "$X_DISPLAY" ]; then
    DISPLAY="$X_DISPLAY" import -window root -crop "${SCREEN_W}x${SCREEN_H}+0+0" -depth 8 \
      "ppm:$1" || fail "no picture of the screen"
  else
    vnc snap "$1"
  fi
}

# Pointer and keys for weston on X11, as xdotool commands.
xdo() { DISPLAY="$X_DISPLAY" xdotool "$@" || fail "xdotool $*"; }

# Starts the program in directory $1, natively on the compositor: only WAYLAND_DISPLAY tells it
# where it runs. Further arguments are NAME=VALUE settings for its environment.
start_app() {
  local dir=$1
  shift
  (cd "$dir" && export PWD="$dir" && exec env WAYLAND_DISPLAY="$WAYLAND_SOCKET" "$@" \
    "$BRENVIK" >"$WORK/app.log" 2>&1) &
  APP_PID=$!
}

# What the program and the compositor said to each other: with WAYLAND_DEBUG=client in its
# environment the program logs its requests and the events it gets to $WORK/app.log.
# mark_requests notes where the log stands; requested tells whether a request such as
# "xdg_toplevel.move" was made since then; wait_request and wait_event wait for a request or for
# an event such as "wl_pointer.leave".
REQUEST_MARK=0
mark_requests() { REQUEST_MARK=$(wc -l <"$WORK/app.log"); }
logged_since_mark() {
  PATTERN=$1 awk -v mark="$REQUEST_MARK" 'NR > mark && $0 ~ ENVIRON["PATTERN"] { found = 1; exit }
    END { exit !found }' "$WORK/app.log"
}
requested() { logged_since_mark "-> ${1%%.*}@[0-9]+\.${1#*.}\("; }
# Runs the command given until it succeeds; false if it never did within the patience.
poll_until() {
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    "$@" && return
    sleep 0.05
  done
  return 1
}
wait_request() {
  poll_until requested "$1" && return
  show_traffic_since_mark
  fail "the program never asked for $1"
}
# What reached the program and what it asked since the mark: for a failure that comes once in
# many runs, whether the pointer's events and the window's requests came as the test meant.
show_traffic_since_mark() {
  [ -s "$WORK/app.log" ] || return 0
  echo "--- pointer, keyboard and window traffic since the mark" >&2
  awk -v mark="${REQUEST_MARK:-0}" \
    'NR > mark && /wl_pointer|wl_keyboard|xdg_toplevel|xdg_surface/' "$WORK/app.log" |
    head -n 80 >&2
}
wait_event() {
  poll_until logged_since_mark "^\[[0-9. ]+\] ${1%%.*}@[0-9]+\.${1#*.}\(" ||
    fail "the program never got $1"
}

# Waits (up to $1 seconds, E2E_PATIENCE if not given) for the program to end, as the shell that started
# it; its exit status goes to $APP_STATUS.
wait_exit() {
  for _ in $(seq $((${1:-$E2E_PATIENCE} * 10))); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$APP_PID" 2>/dev/null; then
    # Where each of its threads stands, for a hang seen once in many runs.
    echo "--- the program's threads" >&2
    gdb -q -nx -batch -p "$APP_PID" -ex "thread apply all bt 25" 2>&1 | grep -E '^(Thread|#)' >&2 ||
      true
    fail "the program did not end"
  fi
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  APP_PID=""
}

# Sway's windows, one a line: "SHELL ID WIDTHxHEIGHT+X+Y FOCUSED TITLE", where ID is the app id
# of a native window or the class of an X11 one.
sway_windows() {
  swaymsg -r -t get_tree | "$PYTHON" -c '
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and not node.get("nodes") and node.get("shell"):
        r = node["rect"]
        ident = node.get("app_id") or (node.get("window_properties") or {}).get("class") or "-"
        print(node["shell"], ident, "%dx%d+%d+%d" % (r["width"], r["height"], r["x"], r["y"]),
              "focused" if node.get("focused") else "-", node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}

# Waits until sway shows exactly one window of the program, with this shell and focus state;
# its rectangle goes to $RECT ("WIDTHxHEIGHT+X+Y").
sway_wait_window() {
  local shell=$1 want_focus=${2:-focused} lines=""
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    lines=$(sway_windows)
    if [ "$(wc -l <<<"$lines")" -eq 1 ] && [ -n "$lines" ]; then
      read -r s _ RECT focus _ <<<"$lines"
      [ "$s" = "$shell" ] && [ "$focus" = "$want_focus" ] && return
    fi
    sleep 0.1
  done
  fail "no single $want_focus $shell window; sway shows: ${lines:-nothing}"
}

# Waits until sway shows the program's one window at the rectangle $1 ("WIDTHxHEIGHT+X+Y").
sway_expect_rect() {
  local want=$1 what=$2
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    sway_wait_window xdg_shell
    [ "$RECT" = "$want" ] && return
    sleep 0.1
  done
  show_traffic_since_mark
  fail "$what: the window is at $RECT, not $want"
}

# Where no compositor tells where windows are (weston), the screen does, over a plain
# background: screen_wait_window waits until a window of the size $1 ("WIDTHxHEIGHT") stands
# on it and puts its rectangle in $RECT; screen_expect_rect waits until it stands at $1.
screen_wait_window() {
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    snap "$WORK/screen.ppm"
    RECT=$(screen_check window "$WORK/screen.ppm") && [ "${RECT%%+*}" = "$1" ] && return
    sleep 0.1
  done
  fail "no window of $1 appeared; the screen shows ${RECT:-nothing}"
}
# Waits until nothing stands on the plain background: a window that has gone may still be fading
# out.
screen_wait_clear() {
  local end=$((SECONDS + E2E_PATIENCE)) seen=""
  while ((SECONDS < end)); do
    snap "$WORK/screen.ppm"
    seen=$(screen_check window "$WORK/screen.ppm") || return 0
    sleep 0.1
  done
  fail "the screen still shows a window at $seen"
}
screen_expect_rect() {
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    snap "$WORK/screen.ppm"
    screen_check at "$WORK/screen.ppm" "$1" && return
    sleep 0.1
  done
  show_traffic_since_mark
  fail "$2: the window is not at $1 but at $(screen_check window "$WORK/screen.ppm" || true)"
}

rect_w() { local r=${1%%+*}; echo "${r%x*}"; }
rect_h() { local r=${1%%+*}; echo "${r#*x}"; }
rect_x() { local r=${1#*+}; echo "${r%+*}"; }
rect_y() { echo "${1##*+}"; }

# Watches a directory for list files taking their new contents; the file names go, one a line
# per save, to $WORK/saves.
watch_saves() {
  inotifywait -m -e moved_to -e close_write --format '%f' "$1" \
    >"$WORK/saves" 2>"$WORK/inotify.log" &
  WATCH_PID=$!
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    grep -q 'Watches established' "$WORK/inotify.log" 2>/dev/null && return
    sleep 0.1
  done
  fail "inotifywait did not start watching $1"
}

# How often each list file was saved, as "daiban.txt=N wancheng.txt=N".
saves() {
  local d w
  d=$(grep -cx 'daiban.txt' "$WORK/saves" || true)
  w=$(grep -cx 'wancheng.txt' "$WORK/saves" || true)
  echo "daiban.txt=$d wancheng.txt=$w"
}

# Checks pictures taken with snap; see screen.py.
screen_check() { "$PYTHON" "$E2E_DIR/screen.py" "$@"; }

expect_saved_once() {
  [ "$(saves)" = "daiban.txt=1 wancheng.txt=1" ] || fail "$1: saves were $(saves)"
}

# Waits until a pop-up menu's outline starts at (x, y); its rectangle goes to $MENU.
wait_menu() {
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    snap "$WORK/screen.ppm"
    MENU=$(screen_check menu "$WORK/screen.ppm" "$1" "$2") && return
    sleep 0.1
  done
  fail "no menu opened at ($1, $2)"
}
wait_menu_gone() {
  local end=$((SECONDS + E2E_PATIENCE))
  while ((SECONDS < end)); do
    snap "$WORK/screen.ppm"
    screen_check nomenu "$WORK/screen.ppm" "$1" "$2" && return
    sleep 0.1
  done
  fail "the menu at ($1, $2) did not close"
}

# Since the mark, the program opened a pop-up of its window, and no second top-level surface.
expect_popup() {
  requested xdg_surface.get_popup || fail "the menu is not a pop-up"
  ! requested xdg_surface.get_toplevel || fail "the menu became a window of its own"
}
