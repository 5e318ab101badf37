# Helpers for end-to-end tests that need desktop services of their own: a private D-Bus session,
# an input-method framework (IBus or Fcitx 5), the accessibility bus, another program's window.
# Source it after lib.sh, then call run_in_private_session "$@" before anything else.
#
# Every service is started once per test script, by its own pid, and ended by that pid; nothing
# here looks for processes by name, since others run the same daemons on this machine.

DAEMON_PIDS=()
APP_STATUS=""

cleanup_desktop() {
  local pid
  for pid in "${DAEMON_PIDS[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${DAEMON_PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
trap 'cleanup_desktop; cleanup' EXIT

# Runs the calling script again inside a D-Bus session of its own, with its own home,
# configuration, cache and runtime directories, so that the services the session starts on
# demand (dconf, the accessibility bus) are its own as well. Returns only in that inner run.
run_in_private_session() {
  [ -n "${DESKTOP_PRIVATE_SESSION:-}" ] && return 0
  local home status=0
  home=$(mktemp -d)
  mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
  chmod 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" DESKTOP_PRIVATE_SESSION=1 \
    dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$home"
  exit "$status"
}

# Polls until the command succeeds; fails the test with the description after about ten seconds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "$what"
}

has_bus_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

# IBus with its own bus for this display, its engine set to the US keyboard as a desktop's would
# be at log-in.
start_ibus() {
  ibus-daemon --panel=disable >"$WORK/ibus.log" 2>&1 &
  DAEMON_PIDS+=($!)
  wait_for "IBus did not start" set_ibus_engine xkb:us::eng
}

# Switches IBus's engine as the user does with its panel, and waits until IBus has.
set_ibus_engine() {
  local address
  address=$(sed -n 's/^IBUS_ADDRESS=//p' "$XDG_CONFIG_HOME"/ibus/bus/* 2>/dev/null)
  [ -n "$address" ] && gdbus call --address "$address" --dest org.freedesktop.IBus \
    --object-path /org/freedesktop/IBus --method org.freedesktop.IBus.SetGlobalEngine "$1" \
    >/dev/null && ibus_engine_is "$1"
}

ibus_engine_is() { [ "$(ibus engine 2>/dev/null)" = "$1" ]; }

# Fcitx 5 with one group: the US keyboard, then pinyin.
start_fcitx5() {
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
EOF
  fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,keyboard,pinyin,pinyinhelper,punctuation \
    >"$WORK/fcitx5.log" 2>&1 &
  DAEMON_PIDS+=($!)
  wait_for "Fcitx 5 did not start" has_bus_name org.fcitx.Fcitx5
  wait_for "Fcitx 5 did not load pinyin" grep -q "Loaded addon pinyin" "$WORK/fcitx5.log"
}

fcitx() {
  gdbus call --session --dest org.fcitx.Fcitx5 --object-path /controller \
    --method "org.fcitx.Fcitx.Controller1.$1" "${@:2}"
}

# The input method of the input context Fcitx 5 saw focused last, and whether it is on: for
# example "pinyin on" or "keyboard-us off".
fcitx_state() {
  local im state
  im=$(fcitx CurrentInputMethod | sed -n "s/^('\(.*\)',)$/\1/p")
  state=$(fcitx State | sed -n 's/^(\([0-9]*\),)$/\1/p')
  echo "$im $([ "$state" = 2 ] && echo on || echo off)"
}

fcitx_state_is() { [ "$(fcitx_state)" = "$1" ]; }

# The accessibility bus of this session, as a desktop with a screen reader runs it.
start_atspi() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  DAEMON_PIDS+=($!)
  wait_for "the accessibility bus did not start" has_bus_name org.a11y.Bus
}

# Starts the program in a directory with the environment given after it (NAME=value ...), under
# the command in the array WRAPPER if one is set, and waits for its main window to hold the
# keyboard focus. The program is a child of this shell: await_exit collects its exit status.
WRAPPER=()
launch_brenvik() {
  local dir=$1
  shift
  (cd "$dir" && export PWD="$dir" && exec env "$@" "${WRAPPER[@]}" "$BRENVIK" >"$WORK/app.log" 2>&1) &
  APP_PID=$!
  wait_for "no main window appeared" main_window_mapped
  WINDOW=$(find_window main)
  wait_for "the main window never got the keyboard focus" window_has_focus "$WINDOW"
}

main_window_mapped() { [ -n "$(find_window main)" ]; }
window_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Waits for the program to end and sets APP_STATUS to its exit status. Call it directly, never in
# $( ): only the shell that started the program can wait for it.
await_exit() {
  for _ in $(seq 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  APP_PID=""
}

# Gives a window the keyboard focus, as a click on it would under a window manager.
focus_window() {
  xdotool windowfocus --sync "$1"
  wait_for "window $1 did not take the focus" window_has_focus "$1"
}

# The text of the focused one-line edit, copied with Ctrl+A, Ctrl+C as a user would; empty when
# nothing could be copied.
focused_text() {
  printf '\001none' | xclip -selection clipboard -i
  xdotool key ctrl+a ctrl+c
  local text=$'\001none'
  for _ in $(seq 30); do
    text=$(xclip -o -selection clipboard 2>/dev/null)
    [ "$text" != $'\001none' ] && break
    sleep 0.1
  done
  [ "$text" = $'\001none' ] && text=""
  printf '%s' "$text"
}

focused_text_is() { [ "$(focused_text)" = "$1" ]; }

# Replaces the focused edit's text by typing keys (xdotool type) and finally pressing Space, and
# reads the text back; types again when keys were lost on the way, and fails after three tries.
type_until() {
  local keys=$1 want=$2 got=""
  for _ in 1 2 3; do
    xdotool key ctrl+a BackSpace
    xdotool type --delay 80 "$keys"
    xdotool key space
    got=$(focused_text)
    [ "$got" = "$want" ] && return 0
  done
  fail "typing '$keys' and Space gave '$got', not '$want'"
}

# Another program's window (tests/e2e/peer.cpp), started with the environment given
# (NAME=value ...); PEER_WINDOW is its window.
launch_peer() {
  env "$@" "$PEER" >"$WORK/peer.log" 2>&1 &
  DAEMON_PIDS+=($!)
  wait_for "the other program's window did not appear" peer_mapped
  PEER_WINDOW=$(xdotool search --onlyvisible --name '^peer ' | head -n1)
}

peer_mapped() { [ -n "$(xdotool search --onlyvisible --name '^peer ' 2>/dev/null)" ]; }

# The other program's window title: "peer active:<its text>" or "peer inactive:<its text>".
peer_title_is() { [ "$(xdotool getwindowname "$PEER_WINDOW" 2>/dev/null)" = "$1" ]; }

# The bytes of a file, one octal or character per word, for comparisons that show every byte.
bytes_of() { od -An -c "$1" | tr -s ' \n' ' '; }
bytes_printed() { printf "$1" | od -An -c | tr -s ' \n' ' '; }
