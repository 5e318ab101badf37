#!/usr/bin/env bash
# A Chinese desktop configured for IBus or Fcitx 5 whose framework does not run: focus changes
# start no child process, open no connection to IBus, send nothing to either framework and start
# neither; typing and adding still work. The program runs under strace, which records every
# process it starts and every socket it connects, in its own display and D-Bus session.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/desktop.sh"
run_in_private_session "$@"

start_display
dbus-monitor --session >"$WORK/bus.log" 2>&1 &
DAEMON_PIDS+=($!)
wait_for "the bus monitor did not start" grep -q "member=NameAcquired" "$WORK/bus.log"
unset XMODIFIERS GTK_IM_MODULE

for framework in ibus fcitx; do
  dir="$WORK/$framework"
  mkdir "$dir"
  printf 'apple\r\n' >"$dir/daiban.txt"
  : >"$dir/wancheng.txt"
  WRAPPER=(strace -f -qq -e trace=process,connect -o "$WORK/$framework.trace")
  launch_brenvik "$dir" LC_ALL=zh_CN.UTF-8 QT_IM_MODULE=$framework XMODIFIERS=@im=$framework
  type_until abc "abc "
  click_client 552 32                    # 添加
  click_client 100 68                    # apple, copied into the entry box
  click_client 200 32
  wait_for "the pick did not reach the entry box" focused_text_is apple
  xdotool key Tab
  xdotool key shift+Tab
  type_until xyz "xyz "
  xdotool key alt+F4
  await_exit
  [ "$APP_STATUS" = 0 ] || fail "$framework: exit status $APP_STATUS"
  [ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed 'apple\r\nabc \r\n')" ] ||
    fail "$framework: daiban.txt holds: $(od -c "$dir/daiban.txt")"

  trace="$WORK/$framework.trace"
  started=$(grep -E ' (execve|execveat)\(' "$trace" | grep -v -F "\"$BRENVIK\"" || true)
  [ -z "$started" ] || fail "$framework: programs were started: $started"
  forked=$(grep -E ' (fork|vfork)\(| clone3?\(' "$trace" | grep -v CLONE_THREAD || true)
  [ -z "$forked" ] || fail "$framework: child processes were made: $forked"
  ibus=$(grep -E ' connect\(.*ibus' "$trace" || true)
  [ -z "$ibus" ] || fail "$framework: a connection to IBus was opened: $ibus"
done

asked=$(grep -E 'destination=(org\.fcitx\.Fcitx5|org\.freedesktop\.IBus|org\.freedesktop\.portal\.(Fcitx|IBus))' \
  "$WORK/bus.log" || true)
[ -z "$asked" ] || fail "a framework was asked: $asked"
has_bus_name org.fcitx.Fcitx5 && fail "Fcitx 5 was started"
echo PASS
