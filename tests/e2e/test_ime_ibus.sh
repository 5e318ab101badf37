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
export QT_IM_MODULE=ibus
LC_ALL=zh_CN.UTF-8 launch_peer

# A UTF-8 Chinese locale.
dir=$(lists utf8 'apple\r\n你好世界\r\n')
LC_ALL=zh_CN.UTF-8 start_app "$dir"
wait_until "pinyin to turn on in the entry box by itself" ibus_engine_is libpinyin
type_keys nihao 你好
click_client 552 32                      # 添加
click_client 100 68                      # apple
wait_until "the start-up layout back in the list" ibus_engine_is xkb:us::eng

# The user turns pinyin on while the list has the focus: what it commits searches the rows.
wait_until "IBus to switch to pinyin" set_ibus_engine libpinyin
xdotool type --delay 80 nihao
xdotool key space
wait_entry 你好世界                      # the row that type-ahead selected, copied into the box
wait_until "pinyin back in the entry box" ibus_engine_is libpinyin

# Another program's window takes the activation: it keeps the engine it finds.
focus_window "$PEER_WINDOW"
wait_until "the other program's window to be active" peer_title_is "peer active:"
type_keys nihao 你好
ibus_engine_is libpinyin || fail "the other program lost its engine: $SEEN"
wait_until "IBus to switch to the US keyboard" set_ibus_engine xkb:us::eng
type_keys abc "abc "
# Back in the program, the entry box asks for pinyin again.
focus_window "$WINDOW"
wait_until "pinyin back with the window's activation" ibus_engine_is libpinyin
click_client 100 68
wait_until "the start-up layout back in the list" ibus_engine_is xkb:us::eng
focus_window "$PEER_WINDOW"
type_keys abc "abc "
ibus_engine_is xkb:us::eng || fail "leaving the program switched the other program's engine: $SEEN"

focus_window "$WINDOW"
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'apple\r\n你好世界\r\n你好\r\n'

# A GB18030 Chinese locale: the row is saved in GB18030.
wait_until "IBus to switch to the US keyboard" set_ibus_engine xkb:us::eng
dir=$(lists gb18030 '')
LC_ALL=zh_CN.GB18030 start_app "$dir"
wait_until "pinyin to turn on in the GB18030 locale" ibus_engine_is libpinyin
type_keys nihao 你好
click_client 552 32
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" '\304\343\272\303\r\n'

# A single-byte locale: focus changes leave whatever engine the user chose.
wait_until "IBus to switch to the US keyboard" set_ibus_engine xkb:us::eng
dir=$(lists single 'apple\r\n')
LC_ALL=en_US.UTF-8 start_app "$dir"
click_client 100 68
click_client 200 32
type_keys abc "abc "
ibus_engine_is xkb:us::eng || fail "a single-byte locale switched the engine to $SEEN"
wait_until "IBus to switch to pinyin" set_ibus_engine libpinyin
click_client 100 68
click_client 200 32
type_keys nihao 你好
ibus_engine_is libpinyin || fail "a single-byte locale switched the engine to $SEEN"
xdotool key alt+F4
expect_exit 0

# IBus stops answering: focus changes, a pick and an add by mouse still go through, and the
# caption bar's close button ends the program with both lists saved.
wait_until "IBus to switch to the US keyboard" set_ibus_engine xkb:us::eng
dir=$(lists stopped 'apple\r\n')
LC_ALL=zh_CN.UTF-8 start_app "$dir"
wait_until "pinyin to turn on in the entry box by itself" ibus_engine_is libpinyin
kill -STOP "$IBUS_PID"
click_client 100 68                      # apple, copied into the entry box
click_client 200 32
click_client 552 32                      # 添加
click_client 100 68
click_client 602 -13                     # the caption bar's close button
expect_exit 0
kill -CONT "$IBUS_PID"
expect_bytes "$dir/daiban.txt" 'apple\r\napple\r\n'
echo PASS
