#!/usr/bin/env bash
# Chinese input through Fcitx 5 and its pinyin input method, under its own display and D-Bus
# session: pinyin turns on by itself in the entry box and gives way to the start-up layout in the
# lists; "nihao" and Space add "你好", saved in the locale's code page; type-ahead through pinyin
# finds a Chinese row; only the window's own input context is switched, never another
# program's; a single-byte locale switches nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/desktop.sh"
run_in_private_session "$@"

start_display
start_fcitx5
unset XMODIFIERS GTK_IM_MODULE
export QT_IM_MODULE=fcitx
# The other program has the focus last, so that its input context is the one Fcitx saw last when
# the program starts. The state read is always that of the focused window's input context.
LC_ALL=zh_CN.UTF-8 launch_peer
focus_window "$PEER_WINDOW"
wait_until "the other program's window to be active" peer_title_is "peer active:"
type_keys abc "abc "

# A UTF-8 Chinese locale.
dir=$(lists utf8 'apple\r\n你好世界\r\n')
LC_ALL=zh_CN.UTF-8 start_app "$dir"
wait_until "pinyin to turn on in the entry box by itself" fcitx_state_is "pinyin on"
type_keys nihao 你好
click_client 552 32                      # 添加
click_client 100 68                      # apple
wait_until "the start-up layout back in the list" fcitx_state_is "keyboard-us off"

# The user turns pinyin on while the list has the focus: what it commits searches the rows.
xdotool key ctrl+space
wait_until "the trigger key to turn pinyin on" fcitx_state_is "pinyin on"
xdotool type --delay 80 nihao
xdotool key space
wait_entry 你好世界                      # the row that type-ahead selected, copied into the box
wait_until "pinyin back in the entry box" fcitx_state_is "pinyin on"

# The other program's input context keeps its own state, whatever the program's window does.
focus_window "$PEER_WINDOW"
wait_until "the other program's window to be active" peer_title_is "peer active:abc "
wait_until "the other program's own state" fcitx_state_is "keyboard-us off"
type_keys abc "abc "
xdotool key ctrl+space
wait_until "the trigger key to turn pinyin on" fcitx_state_is "pinyin on"
type_keys nihao 你好

focus_window "$WINDOW"
wait_until "the entry box's pinyin back with the window" fcitx_state_is "pinyin on"
click_client 100 68
wait_until "the start-up layout back in the list" fcitx_state_is "keyboard-us off"
focus_window "$PEER_WINDOW"
wait_until "the other program's pinyin" fcitx_state_is "pinyin on"
type_keys nihao 你好
xdotool key ctrl+space
wait_until "the trigger key to turn pinyin off" fcitx_state_is "keyboard-us off"

focus_window "$WINDOW"
wait_until "the list's layout back with the window" fcitx_state_is "keyboard-us off"
click_client 200 32
wait_until "pinyin in the entry box" fcitx_state_is "pinyin on"
focus_window "$PEER_WINDOW"
type_keys abc "abc "
fcitx_state_is "keyboard-us off" || fail "the window's switch reached the other program: $SEEN"

focus_window "$WINDOW"
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" 'apple\r\n你好世界\r\n你好\r\n'

# A GB18030 Chinese locale: the row is saved in GB18030.
dir=$(lists gb18030 '')
LC_ALL=zh_CN.GB18030 start_app "$dir"
wait_until "pinyin to turn on in the GB18030 locale" fcitx_state_is "pinyin on"
type_keys nihao 你好
click_client 552 32
xdotool key alt+F4
expect_exit 0
expect_bytes "$dir/daiban.txt" '\304\343\272\303\r\n'

# A single-byte locale: focus changes leave the input context as the user set it.
dir=$(lists single 'apple\r\n')
LC_ALL=en_US.UTF-8 start_app "$dir"
click_client 100 68
click_client 200 32
type_keys abc "abc "
fcitx_state_is "keyboard-us off" || fail "a single-byte locale switched the input method: $SEEN"
xdotool key ctrl+space
wait_until "the trigger key to turn pinyin on" fcitx_state_is "pinyin on"
click_client 100 68
click_client 200 32
type_keys nihao 你好
fcitx_state_is "pinyin on" || fail "a single-byte locale switched the input method: $SEEN"
xdotool key alt+F4
expect_exit 0
echo PASS
