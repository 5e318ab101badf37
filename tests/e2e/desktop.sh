# Helpers for end-to-end tests that need desktop services of their own: a private D-Bus session,
# an input-method framework (IBus or Fcitx 5), the accessibility bus, another program's window.
# Source it after lib.sh, then call run_in_private_session "$@" before anything else.
#
# Every service is started once per test script and ended by its pid (stop_process); nothing
# here looks for processes by name, since others run the same daemons on this machine.

SERVICE_PIDS=()

stop_services() {
  local pid
  for pid in "${SERVICE_PIDS[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    stop_process "$pid"
  done
}
trap 'stop_services; cleanup' EXIT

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

has_bus_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

# IBus with its own bus for this display, its engine set to the US keyboard as a desktop's is at
# log-in.
start_ibus() {
  ibus-daemon --panel=disable >"$WORK/ibus.log" 2>&1 &
  SERVICE_PIDS+=($!)
  IBUS_PID=$!
  wait_until "IBus to take the US keyboard" set_ibus_engine xkb:us::eng
}

# Switches IBus's engine as the user does with its panel; true once IBus has.
set_ibus_engine() {
  local address
  address=$(sed -n 's/^IBUS_ADDRESS=//p' "$XDG_CONFIG_HOME"/ibus/bus/* 2>/dev/null) || return 1
  [ -n "$address" ] && gdbus call --address "$address" --dest org.freedesktop.IBus \
    --object-path /org/freedesktop/IBus --method org.freedesktop.IBus.SetGlobalEngine "$1" \
    >/dev/null 2>&1 && ibus_engine_is "$1"
}

ibus_engine_is() {
  SEEN=$(ibus engine 2>/dev/null) || SEEN=""
  [ "$SEEN" = "$1" ]
}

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
  SERVICE_PIDS+=($!)
  wait_until "Fcitx 5 on the bus" has_bus_name org.fcitx.Fcitx5
  wait_until "Fcitx 5 to load pinyin" grep -q "Loaded addon pinyin" "$WORK/fcitx5.log"
}

fcitx() {
  gdbus call --session --dest org.fcitx.Fcitx5 --object-path /controller \
    --method "org.fcitx.Fcitx.Controller1.$1" "${@:2}"
}

# Whether the input context Fcitx 5 saw focused last has this input method and state, for
# example "pinyin on" or "keyboard-us off".
fcitx_state_is() {
  local im state
  im=$(fcitx CurrentInputMethod | sed -n "s/^('\(.*\)',)$/\1/p") || return 1
  state=$(fcitx State | sed -n 's/^(\([0-9]*\),)$/\1/p') || return 1
  SEEN="$im $([ "$state" = 2 ] && echo on || echo off)"
  [ "$SEEN" = "$1" ]
}

# The accessibility bus of this session, as a desktop with a screen reader runs it.
start_atspi() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  SERVICE_PIDS+=($!)
  wait_until "the accessibility bus" has_bus_name org.a11y.Bus
}

# Gives a window the keyboard focus, as a click on it would under a window manager.
focus_window() {
  xdotool windowfocus --sync "$1"
  wait_focus "$1"
}

# Whether the focused one-line edit holds this text (read back with Ctrl+A, Ctrl+C).
focused_text_is() { SEEN=$(copied_text ctrl+a ctrl+c) && [ "$SEEN" = "$1" ]; }

# Replaces the focused edit's text by typing keys (xdotool type) and then Space, as one types
# pinyin, and reads the text back; types again when keys were lost on the way.
type_keys() {
  local keys=$1 want=$2 got="" attempt
  for attempt in 1 2 3 4 5; do
    xdotool key ctrl+a BackSpace
    xdotool type --delay 80 "$keys"
    xdotool key space
    if got=$(copied_text ctrl+a ctrl+c) && [ "$got" = "$want" ]; then return 0; fi
    echo "typing '$keys' and Space (attempt $attempt) gave '$got'" >&2
  done
  fail "typing '$keys' and Space gave '$got', not '$want'"
}

# Another program's window (tests/e2e/peer.cpp), started with the environment given
# (NAME=value ...); PEER_WINDOW is its window. Its title tells whether it is active and what it
# holds: "peer active:<text>" or "peer inactive:<text>".
launch_peer() {
  env "$@" "$PEER" >"$WORK/peer.log" 2>&1 &
  SERVICE_PIDS+=($!)
  wait_until "the other program's window" peer_shown
}
peer_shown() {
  PEER_WINDOW=$(xdotool search --onlyvisible --name '^peer ' 2>/dev/null | head -n1) &&
    [ -n "$PEER_WINDOW" ]
}
peer_title_is() { SEEN=$(xdotool getwindowname "$PEER_WINDOW" 2>/dev/null) && [ "$SEEN" = "$1" ]; }

# A directory with the list files for one run: $1 its name, $2 daiban.txt's bytes (printf).
lists() {
  mkdir "$WORK/$1"
  printf "$2" >"$WORK/$1/daiban.txt"
  : >"$WORK/$1/wancheng.txt"
  echo "$WORK/$1"
}

# Fails unless a file holds exactly these bytes (printf), showing every byte when it does not.
expect_bytes() {
  [ "$(od -An -c "$1" | tr -s ' \n' ' ')" = "$(printf "$2" | od -An -c | tr -s ' \n' ' ')" ] ||
    fail "$(basename "$1") holds: $(od -c "$1")"
}
