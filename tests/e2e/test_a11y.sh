#!/usr/bin/env bash
# What a screen reader gets from the program over AT-SPI, read with pyatspi from the real
# accessibility bus of a private session: every pop-up menu is in the tree while it is open, as a
# pop-up menu of items with their texts, enabled states and a press action that works; opening,
# moving through and closing a menu send the events a screen reader announces; selecting a row by
# click, keys or type-ahead announces that row; the caption buttons keep their names.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/desktop.sh"
run_in_private_session "$@"

A11Y="$(cd "$(dirname "$0")" && pwd)/a11y.py"
EVENTS="$WORK/events"

start_display
start_atspi
/usr/bin/python3 "$A11Y" events "$EVENTS" >"$WORK/events.log" 2>&1 &
SERVICE_PIDS+=($!)
wait_until "the event listener" grep -qx ready "$EVENTS"

dir="$WORK/lists"
mkdir "$dir"
printf 'apple\r\nbanana\r\ncherry\r\n' >"$dir/daiban.txt"
printf 'done\r\n' >"$dir/wancheng.txt"
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE
LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app "$dir"
wait_until "the program on the accessibility bus" /usr/bin/python3 "$A11Y" tree

tree() { /usr/bin/python3 "$A11Y" tree; }
press() { /usr/bin/python3 "$A11Y" press "$@"; }
# The open pop-up menu's part of the tree, its items under it, is what the menu checks compare.
menu_tree_is() {
  local t
  t=$(tree) || { SEEN="(the tree could not be read)"; return 1; }
  SEEN=$(awk '/^  popup menu /{on=1; print; next} on && /^    /{print; next} {on=0}' <<<"$t")
  [ "$SEEN" = "$1" ] && return 0
  # On a failure the whole tree shows where the menu went.
  [ -n "$SEEN" ] || SEEN=$'no pop-up menu in the tree:\n'"$t"
  return 1
}
tree_has() {
  local t
  t=$(tree) || return 1
  [[ "$t" == *"$1"* ]]
}
# Absence counts only from a tree that was read: a failed read is not an empty tree.
tree_lacks() {
  local t
  t=$(tree) || return 1
  [[ "$t" != *"$1"* ]]
}
# A menu is gone once it has left the tree and its window is unmapped: the tree can change
# before the window system has seen the menu go, and a click then still goes to the menu.
no_menu() { tree_lacks $'\n  popup menu ' && ! popup_shown; }
no_row() { tree_lacks "list item '$1'"; }
# Events since a mark (a line count of the events file).
mark() { wc -l <"$EVENTS"; }
event_since() { tail -n +"$(($1 + 1))" "$EVENTS" | grep -xF -- "$2" >/dev/null; }

for button in "System menu" Minimize Maximize "Roll up" Close; do
  tree_has "push button '$button' enabled,showing" || fail "no caption button named $button"
done

# Selecting rows: a click, the arrow keys, type-ahead.
m=$(mark)
click_client 100 87                      # banana
wait_until "the clicked row to be announced" event_since "$m" "focus: list item 'banana'"
for step in "Down cherry" "Left banana" "Right cherry" "Up banana" "a apple"; do
  m=$(mark)
  xdotool key "${step% *}"
  wait_until "${step% *} to announce ${step#* }" event_since "$m" "focus: list item '${step#* }'"
done

# The pending list's menu: opened with a right click, moved through with the keys, closed.
m=$(mark)
xdotool click 3
wait_until "the menu's opening to be announced" event_since "$m" "focus: popup menu ''"
event_since "$m" "object:children-changed:add application 'brenvik'" ||
  fail "the open menu did not join the application's children"
wait_until "the pending list's menu in the tree" menu_tree_is "  popup menu '' enabled,showing
    menu item '${COMPLETE_TEXT}' enabled,showing [Press]
    menu item '${DELETE_TEXT}' enabled,showing [Press]"
m=$(mark)
xdotool key Down
wait_until "the current item to be announced" event_since "$m" "focus: menu item '${COMPLETE_TEXT}'"
xdotool key Down
wait_until "the next item to be announced" event_since "$m" "focus: menu item '${DELETE_TEXT}'"
m=$(mark)
xdotool key Escape
wait_until "the menu's closing to be announced" \
  event_since "$m" "object:state-changed:showing 0 popup menu ''"
wait_until "the list's selected row to be announced again" \
  event_since "$m" "focus: list item 'apple'"
wait_until "the closed menu to leave the tree" no_menu

# Pressing an item through the accessibility bus chooses it: apple is deleted.
xdotool click 3
wait_until "the pending list's menu to open" tree_has "menu item '${DELETE_TEXT}'"
press "menu item" "${DELETE_TEXT}"
wait_until "the pressed menu to close" no_menu
wait_until "${DELETE_TEXT} to delete the row" no_row apple

# The completed list's menu.
click_client 100 291                     # done
xdotool click 3
wait_until "the completed list's menu in the tree" menu_tree_is "  popup menu '' enabled,showing
    menu item '${REOPEN_TEXT}' enabled,showing [Press]
    menu item '${DELETE_TEXT}' enabled,showing [Press]"
press "menu item" "${REOPEN_TEXT}"
wait_until "${REOPEN_TEXT} to move the row" tree_has "list item 'done'"
wait_until "the pressed menu to close" no_menu

# The entry box's menu: its items are enabled only where they can act.
click_client 200 32
xdotool type --delay 60 abc
xdotool click 3
wait_until "the entry box's menu in the tree" menu_tree_is "  popup menu '' enabled,showing
    menu item 'Undo' enabled,showing [Press]
    separator '' enabled,showing
    menu item 'Cut' showing
    menu item 'Copy' showing
    menu item 'Paste' showing
    menu item 'Delete' showing
    separator '' enabled,showing
    menu item 'Select All' enabled,showing [Press]"
press "menu item" "Select All"
wait_until "the pressed menu to close" no_menu
xdotool click 3
wait_until "the entry box's menu to follow the selection" \
  menu_tree_is "  popup menu '' enabled,showing
    menu item 'Undo' enabled,showing [Press]
    separator '' enabled,showing
    menu item 'Cut' enabled,showing [Press]
    menu item 'Copy' enabled,showing [Press]
    menu item 'Paste' showing
    menu item 'Delete' enabled,showing [Press]
    separator '' enabled,showing
    menu item 'Select All' showing"
xdotool key Escape
wait_until "the closed menu to leave the tree" no_menu

# The system menu, and its Close item pressed through the accessibility bus.
click_client 8 -13                       # the caption bar's system-menu button
wait_until "the system menu in the tree" menu_tree_is "  popup menu '' enabled,showing
    menu item 'Minimize' enabled,showing [Press]
    menu item 'Maximize' enabled,showing [Press]
    menu item 'Roll up' enabled,showing [Press]
    separator '' enabled,showing
    menu item 'Close' enabled,showing [Press]"
press "menu item" "Close"
expect_exit 0
expect_bytes "$dir/daiban.txt" 'banana\r\ncherry\r\ndone\r\n'
expect_bytes "$dir/wancheng.txt" ''

echo PASS
