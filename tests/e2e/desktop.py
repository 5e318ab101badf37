#!/usr/bin/python3
"""Pieces of a desktop for the window-manager tests, on the display in $DISPLAY.

desktop.py panel HEIGHT
    A panel along the top of the screen, as a desktop's taskbar is: a dock window that reserves
    HEIGHT pixels there (_NET_WM_STRUT_PARTIAL), so that the window manager leaves that strip out
    of its work area. Prints the panel's window id once it is mapped, then stays until ended.
desktop.py pixels X,Y...
    Prints the colour of each screen pixel as RRGGBB, separated by blanks, as a screenshot shows it.
desktop.py drag WINDOW X,Y DX,DY WANT COLOURS
    Drags with the left button, as a person does through the X server's test extension: presses
    at X,Y and moves the pointer in 20 steps of DX,DY, then lets go. After each step that has
    taken the pointer the toolkit's drag distance (10 pixels) or more from the press, it waits
    until WINDOW (an X window id) has followed the pointer and is drawn there: its geometry
    WIDTHxHEIGHT+X+Y on the screen is the step's share of the way to WANT, the geometry after the
    last step, and the middle of its left, right and bottom borders show COLOURS (RRGGBB,RRGGBB,
    RRGGBB), the borders' colours before the drag. Before it presses it waits until nobody holds
    the pointer grabbed (a window manager that has just ended a drag may hold it a moment longer).
    A window manager takes the pointer a moment after the program hands the drag over; a motion
    that comes in between reaches the program, and a window manager that has begun its drag by
    the time the program moves the window itself (metacity) ignores that move and catches up at
    the next motion. So while it waits for a step, the pointer goes a pixel aside and back every
    half second, as a hand on a mouse does; the window must still end up exactly where the step
    puts it. Fails, saying what it waited for and what it saw, after 30 seconds without progress.
"""
import sys
import time

from Xlib import X, Xatom, display
from Xlib.ext import xtest
from Xlib.Xutil import PPosition, PSize, USPosition, USSize

STEPS = 20
DRAG_DISTANCE = 10
PATIENCE = 30


def panel(height):
    d = display.Display()
    screen = d.screen()
    width = screen.width_in_pixels
    window = screen.root.create_window(0, 0, width, height, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent, background_pixel=screen.black_pixel,
                                       event_mask=X.StructureNotifyMask)
    window.set_wm_name("panel")
    # At the top, where we put it, not where the window manager would place a new window.
    window.set_wm_normal_hints(flags=USPosition | PPosition | USSize | PSize, x=0, y=0,
                               width=width, height=height)
    window.change_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                           [d.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
    # Left, right, top, bottom, then where each starts and ends: the top, across the screen.
    window.change_property(d.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                           [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0])
    window.change_property(d.intern_atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32,
                           [0, 0, height, 0])
    window.map()
    while d.next_event().type != X.MapNotify:
        pass
    print(hex(window.id), flush=True)
    while True:
        d.next_event()


def colour(d, x, y):
    # A 24-bit screen keeps a pixel in 32 bits, blue first.
    data = d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return "%02X%02X%02X" % (data[2], data[1], data[0])


def pixels(points):
    d = display.Display()
    print(" ".join(colour(d, *(int(v) for v in point.split(","))) for point in points))


def pointer_free(d):
    root = d.screen().root
    status = root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                               X.CurrentTime)
    if status == X.GrabSuccess:
        d.ungrab_pointer(X.CurrentTime)
        d.sync()
    return status == X.GrabSuccess


def geometry(d, window):
    g = window.get_geometry()
    at = window.translate_coords(d.screen().root, 0, 0)
    return (g.width, g.height, -at.x, -at.y)


def text(g):
    return "%dx%d+%d+%d" % g


def wait(what, seen, nudge=None):
    start = time.monotonic()
    nudged = start
    while True:
        now = seen()
        if now is None:
            return
        if time.monotonic() > start + PATIENCE:
            sys.exit("gave up waiting for %s (last seen: %s)" % (what, now))
        if nudge and time.monotonic() > nudged + 0.5:
            nudge()
            nudged = time.monotonic()
        time.sleep(0.02)


def drag(window_id, press, step, want, colours):
    d = display.Display()
    window = d.create_resource_object("window", int(window_id, 0))
    x, y = (int(v) for v in press.split(","))
    dx, dy = (int(v) for v in step.split(","))
    w1, h1, x1, y1 = (int(v) for v in want.replace("x", "+").split("+"))
    w0, h0, x0, y0 = geometry(d, window)

    def followed(i):
        g = tuple(a + (b - a) * i // STEPS for a, b in
                  zip((w0, h0, x0, y0), (w1, h1, x1, y1)))
        now = geometry(d, window)
        if now != g:
            return "%s, not %s" % (text(now), text(g))
        w, h, left, top = g
        drawn = ",".join(colour(d, px, py) for px, py in
                         ((left + 3, top + h // 2), (left + w - 4, top + h // 2),
                          (left + w // 2, top + h - 3)))
        return None if drawn == colours else "borders %s, not %s" % (drawn, colours)

    wait("the pointer to be let go", lambda: None if pointer_free(d) else "grabbed")
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    def move_to(px, py):
        xtest.fake_input(d, X.MotionNotify, x=px, y=py)
        d.sync()

    for i in range(1, STEPS + 1):
        px, py = x + i * dx, y + i * dy
        move_to(px, py)
        if i * (abs(dx) + abs(dy)) >= DRAG_DISTANCE:
            wait("step %d of the drag from %s" % (i, press), lambda: followed(i),
                 lambda: (move_to(px + 1, py), move_to(px, py)))
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    wait("the drag from %s to end" % press, lambda: followed(STEPS))


if __name__ == "__main__":
    command = sys.argv[1:2]
    if command == ["panel"] and len(sys.argv) == 3:
        panel(int(sys.argv[2]))
    elif command == ["pixels"]:
        pixels(sys.argv[2:])
    elif command == ["drag"] and len(sys.argv) == 7:
        drag(*sys.argv[2:])
    else:
        sys.exit(__doc__)
