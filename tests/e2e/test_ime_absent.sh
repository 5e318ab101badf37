#!/usr/bin/env bash
# A Chinese desktop set up for IBus or Fcitx 5 whose framework does not run: focus changes start
# no child process, open no connection to IBus, send nothing to either framework and start
# neither; typing and adding still work. The program runs under strace, which records every
# process it starts and every socket it connects, in its own display and D-Bus session.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/desktop.sh"
run_in_private_session "$@"

start_display
dbus-monitor --session >"$WORK/bus.log" 2>&1 &
SERVICE_PIDS+=($!)
wait_until "the bus monitor" grep -q "member=NameAcquired" "$WORK/bus.log"
unset XMODIFIERS GTK_IM_MODULE
program=$BRENVIK

for framework in ibus fcitx; do
  dir=$(lists "$framework" 'apple\r\n')
  trace="$WORK/$framework.trace"
  BRENVIK="$WORK/traced"
  # LeakSanitizer cannot stop a traced program's threads: a sanitized program runs here with all
  # its other checks.
  {
    printf '#!/bin/sh\nexport ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\n'
    printf 'exec strace -f -qq -e trace=process,connect -o "%s" "%s"\n' "$trace" "$program"
  } >"$BRENVIK"
  chmod +x "$BRENVIK"
  LC_ALL=zh_CN.UTF-8 QT_IM_MODULE=$framework XMODIFIERS=@im=$framework start_app "$dir"
  type_text abc
  click_client 552 32                    # 添加
  click_client 100 68                    # apple, copied into the entry box
  wait_entry apple
  xdotool key Tab
  xdotool key shift+Tab
  type_text xyz
  xdotool key alt+F4
  expect_exit 0
  expect_bytes "$dir/daiban.txt" 'apple\r\nabc\r\n'

  started=$(grep -E ' (execve|execveat)\(' "$trace" | grep -v -F "\"$program\"" || true)
  [ -z "$started" ] || fail "$framework: programs were started: $started"
  # A child reports its end to its parent (SIGCHLD); threads, and a sanitizer's own tracer,
  # do not.
  forked=$(grep -E ' (fork|vfork)\(| clone3?\(.*SIGCHLD' "$trace" || true)
  [ -z "$forked" ] || fail "$framework: child processes were made: $forked"
  ibus=$(grep -E ' connect\(.*ibus' "$trace" || true)
  [ -z "$ibus" ] || fail "$framework: a connection to IBus was opened: $ibus"
done

services='org\.fcitx\.Fcitx5|org\.freedesktop\.IBus|org\.freedesktop\.portal\.(Fcitx|IBus)'
asked=$(grep -E "destination=($services)" "$WORK/bus.log" || true)
[ -z "$asked" ] || fail "a framework was asked: $asked"
! has_bus_name org.fcitx.Fcitx5 || fail "Fcitx 5 was started"
echo PASS
