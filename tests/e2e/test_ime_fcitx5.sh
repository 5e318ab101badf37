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
# The other program had the focus last, so its input context is the one Fcitx saw last when the
# program starts.
launch_peer QT_IM_MODULE=fcitx LC_ALL=zh_CN.UTF-8
focus_window "$PEER_WINDOW"
wait_for "the other program's window did not become active" peer_title_is "peer active:"
type_until abc "abc "

lists() {
  mkdir "$WORK/$1"
  printf "$2" >"$WORK/$1/daiban.txt"
  : >"$WORK/$1/wancheng.txt"
  echo "$WORK/$1"
}

# A UTF-8 Chinese locale. The state read is that of the focused window's input context.
dir=$(lists utf8 'apple\r\n你好世界\r\n')
launch_brenvik "$dir" LC_ALL=zh_CN.UTF-8 QT_IM_MODULE=fcitx
wait_for "pinyin did not turn on in the entry box by itself" fcitx_state_is "pinyin on"
type_until nihao 你好
click_client 552 32                      # 添加
click_client 100 68                      # apple
wait_for "the list did not bring back the start-up layout" fcitx_state_is "keyboard-us off"

# The user turns pinyin on while the list has the focus: what it commits searches the rows.
xdotool key ctrl+space
wait_for "the trigger key did not turn pinyin on" fcitx_state_is "pinyin on"
xdotool type --delay 80 nihao
xdotool key space
click_client 200 32                      # back into the entry box, which the row was copied to
wait_for "pinyin did not come back in the entry box" fcitx_state_is "pinyin on"
wait_for "type-ahead through pinyin did not select 你好世界" focused_text_is 你好世界

# Another program's window has an input context of its own, which keeps its state whatever the
# program's window does.
focus_window "$PEER_WINDOW"
wait_for "the other program's window did not become active" peer_title_is "peer active:abc "
wait_for "the other program's input method was switched" fcitx_state_is "keyboard-us off"
type_until abc "abc "
xdotool key ctrl+space
wait_for "the trigger key did not turn pinyin on" fcitx_state_is "pinyin on"
type_until nihao 你好

focus_window "$WINDOW"
wait_for "the entry box's pinyin did not come back with the window" fcitx_state_is "pinyin on"
click_client 100 68
wait_for "the list did not bring back the start-up layout" fcitx_state_is "keyboard-us off"
focus_window "$PEER_WINDOW"
wait_for "the other program lost its pinyin" fcitx_state_is "pinyin on"
type_until nihao 你好
xdotool key ctrl+space
wait_for "the trigger key did not turn pinyin off" fcitx_state_is "keyboard-us off"

focus_window "$WINDOW"
wait_for "the list's layout did not come back with the window" fcitx_state_is "keyboard-us off"
click_client 200 32
wait_for "pinyin did not turn on in the entry box" fcitx_state_is "pinyin on"
focus_window "$PEER_WINDOW"
type_until abc "abc "
fcitx_state_is "keyboard-us off" || fail "the window's switch reached the other program"

focus_window "$WINDOW"
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
[ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed 'apple\r\n你好世界\r\n你好\r\n')" ] ||
  fail "daiban.txt holds: $(od -c "$dir/daiban.txt")"

# A GB18030 Chinese locale: the row is saved in GB18030.
dir=$(lists gb18030 '')
launch_brenvik "$dir" LC_ALL=zh_CN.GB18030 QT_IM_MODULE=fcitx
wait_for "pinyin did not turn on in the GB18030 locale" fcitx_state_is "pinyin on"
type_until nihao 你好
click_client 552 32
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
[ "$(bytes_of "$dir/daiban.txt")" = "$(bytes_printed '\304\343\272\303\r\n')" ] ||
  fail "daiban.txt holds: $(od -c "$dir/daiban.txt")"

# A single-byte locale: focus changes leave the input context as the user set it.
dir=$(lists single 'apple\r\n')
launch_brenvik "$dir" LC_ALL=en_US.UTF-8 QT_IM_MODULE=fcitx
click_client 100 68
click_client 200 32
type_until abc "abc "
fcitx_state_is "keyboard-us off" || fail "a single-byte locale switched the input method"
xdotool key ctrl+space
wait_for "the trigger key did not turn pinyin on" fcitx_state_is "pinyin on"
click_client 100 68
click_client 200 32
type_until nihao 你好
fcitx_state_is "pinyin on" || fail "a single-byte locale switched the input method"
xdotool key alt+F4
await_exit
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo PASS
