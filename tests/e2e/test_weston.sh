#!/usr/bin/env bash
# Brenvik natively on weston's headless backend. That backend has no input devices, so the frame
# is driven from inside the program with Qt Test events (tests/gui/tst_compositor.cpp), while
# weston sizes the window: maximized it fills the output but for weston's panel, restored it comes
# back to its size, and the caption buttons follow its state.
source "$(dirname "$0")/wayland.sh"
: "${BRENVIK_COMPOSITOR_TEST:?the Qt Test program to run on the compositor}"

start_weston <<'INI'
[core]
idle-time=0
[shell]
panel-position=top
INI
# The usable area: the output less weston's panel, 32 pixels high.
export BRENVIK_USABLE_AREA="${SCREEN_W}x$((SCREEN_H - 32))"

mkdir "$WORK/run"
(cd "$WORK/run" && exec env WAYLAND_DISPLAY="$WAYLAND_SOCKET" WAYLAND_DEBUG=client \
  "$BRENVIK_COMPOSITOR_TEST" -o "$WORK/results.txt,txt" >"$WORK/app.log" 2>&1) &
APP_PID=$!
wait_exit 240
cat "$WORK/results.txt" 2>/dev/null || true
[ "$APP_STATUS" = 0 ] || fail "the Qt Test cases on weston failed ($APP_STATUS)"

# What went through the compositor: the minimum size was announced, maximize, restore and
# minimize were asked of it.
grep -qF -- '.set_min_size(200, 34)' "$WORK/app.log" ||
  fail "the minimum size 200x34 was not announced"
REQUEST_MARK=0
for request in set_maximized unset_maximized set_minimized; do
  requested "xdg_toplevel.$request" || fail "weston was never asked to $request"
done
echo PASS
