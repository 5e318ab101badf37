#!/usr/bin/env bash
# Chinese input through IBus and its full-pinyin engine, under its own display and D-Bus session:
# pinyin turns on by itself in the entry box and gives way to the start-up layout in the lists;
# "nihao" and Space add "你好", saved in the locale's code page; type-ahead through pinyin finds
# a Chinese row; another program keeps the engine it has; a single-byte locale switches nothing;
# a daemon that stops answering costs the window nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/desktop.sh"
run_in_private_session "$@"

start_display
start_ibus
unset XMODIFIERS GTK_IM_MODULE
launch_peer QT_IM_MODULE=ibus LC_ALL=zh_CN.UTF-8

lists() {
  mkdir "$WORK/$1"
  printf "$2" >"$WORK/$1/daiban.txt"
  : >"$WORK/$1/wancheng.txt"
  echo "$WORK/$1"
}

# A UTF-8 Chinese locale.
dir=$(lists utf8 'apple\r\n你好世界\r\n')
launch_brenvik "$dir" LC_ALL=zh_CN.UTF-8 QT_IM_MODULE=ibus
wait_for "pinyin did not turn on in the entry box by itself" ibus_engine_is libpinyin
type_until nihao 你好
click_client 552 32                      # 添加
click_client 100 68                      # apple
wait_for "the list did not bring back the start-up layout" ibus_engine_is xkb:us::eng

# The user turns pinyin on while the list has the focus: what it commits searches the rows.
set_ibus_engine libpinyin
xdotool type --delay 80 nihao
xdotool key space
click_client 200 32                      # back into the entry box, which the row was copied to
wait_for "pinyin did not come back in the entry box" ibus_engine_is libpinyin
wait_for "type-ahead through pinyin did not select 你好世界" focused_text_is 你好世界

# Another program's window takes the activation: it keeps the engine it finds.
focus_window "$PEER_WINDOW"
wait_for "the other program's window did not become active" peer_title_is "peer active:"
type_until nihao 你好
wait_for "the other program lost its engine" ibus_engine_is libpinyin
set_ibus_engine xkb:us::eng
type_until abc "abc "
# Back in the program, the entry box asks for pinyin again.
focus_window "$WINDOW"
wait_for "pinyin did not come back with the window's activation" ibus_engine_is libpinyin
click_client 100 68
wait_for "the list did not bring back the start-up layout" ibus_engine_is xkb:us::eng
focus_window "$PEER_WINDOW"
type_until abc "abc "
ibus_engine_is xkb:us::eng || fail "leaving the program switched the other program's engine"

focus_window "$WINDOW"
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
[ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed 'apple\r\n你好世界\r\n你好\r\n')" ] ||
  fail "daiban.txt holds: $(od -c "$dir/daiban.txt")"

# A GB18030 Chinese locale: the row is saved in GB18030.
set_ibus_engine xkb:us::eng
dir=$(lists gb18030 '')
launch_brenvik "$dir" LC_ALL=zh_CN.GB18030 QT_IM_MODULE=ibus
wait_for "pinyin did not turn on in the GB18030 locale" ibus_engine_is libpinyin
type_until nihao 你好
click_client 552 32
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
[ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed '\304\343\272\303\r\n')" ] ||
  fail "daiban.txt holds: $(od -c "$dir/daiban.txt")"

# A single-byte locale: focus changes leave whatever engine the user chose.
set_ibus_engine xkb:us::eng
dir=$(lists single 'apple\r\n')
launch_brenvik "$dir" LC_ALL=en_US.UTF-8 QT_IM_MODULE=ibus
click_client 100 68
click_client 200 32
type_until abc "abc "
ibus_engine_is xkb:us::eng || fail "a single-byte locale switched the engine"
set_ibus_engine libpinyin
click_client 100 68
click_client 200 32
type_until nihao 你好
ibus_engine_is libpinyin || fail "a single-byte locale switched the engine"
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"

# IBus stops answering: focus changes, a pick and an add by mouse still go through at once, and
# the caption's close button ends the program with both lists saved.
set_ibus_engine xkb:us::eng
dir=$(lists stopped 'apple\r\n')
launch_brenvik "$dir" LC_ALL=zh_CN.UTF-8 QT_IM_MODULE=ibus
wait_for "pinyin did not turn on in the entry box by itself" ibus_engine_is libpinyin
kill -STOP "${DAEMON_PIDS[0]}"
click_client 100 68                      # apple, copied into the entry box
click_client 200 32
click_client 552 32                      # 添加
click_client 100 68
click_client 602 -13                     # the caption bar's close button
await_exit
kill -CONT "${DAEMON_PIDS[0]}"
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
[ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed 'apple\r\napple\r\n')" ] ||
  fail "daiban.txt holds: $(od -c "$dir/daiban.txt")"
echo PASS
