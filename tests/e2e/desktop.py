#!/usr/bin/python3
"""Pieces of a desktop for the window-manager tests, on the display in $DISPLAY.

desktop.py panel HEIGHT
    A panel along the top of the screen, as a desktop's taskbar is: a dock window that reserves
    HEIGHT pixels there (_NET_WM_STRUT_PARTIAL), so that the window manager leaves that strip out
    of its work area. Prints the panel's window id once it is mapped, then stays until ended.
desktop.py pixels X,Y...
    Prints the colour of each screen pixel as RRGGBB, separated by blanks, as a screenshot shows it.
desktop.py pointer-free
    Succeeds when nobody holds the pointer grabbed (a window manager ends its grab when a move or
    resize by the pointer is over). It grabs the pointer for a moment to find out: run it only
    while nothing else is about to grab it.
"""
import sys

from Xlib import X, Xatom, display
from Xlib.Xutil import PPosition, PSize, USPosition, USSize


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


def pixels(points):
    d = display.Display()
    root = d.screen().root
    colours = []
    for point in points:
        x, y = (int(v) for v in point.split(","))
        # A 24-bit screen keeps a pixel in 32 bits, blue first.
        data = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        colours.append("%02X%02X%02X" % (data[2], data[1], data[0]))
    print(" ".join(colours))


def pointer_free():
    d = display.Display()
    root = d.screen().root
    status = root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                               X.CurrentTime)
    if status == X.GrabSuccess:
        d.ungrab_pointer(X.CurrentTime)
        d.sync()
    return status == X.GrabSuccess


if __name__ == "__main__":
    if sys.argv[1:2] == ["panel"]:
        panel(int(sys.argv[2]))
    elif sys.argv[1:2] == ["pixels"]:
        pixels(sys.argv[2:])
    elif sys.argv[1:] == ["pointer-free"]:
        sys.exit(0 if pointer_free() else 1)
    else:
        sys.exit(__doc__)
