#!/usr/bin/python3
"""Checks on a screen picture (PPM) taken through VNC.

  screen.py menu FILE X Y      a pop-up menu's outline has its top-left corner at (X, Y);
                               prints the menu's rectangle as WIDTHxHEIGHT+X+Y
  screen.py nomenu FILE X Y    no menu outline starts at (X, Y)
"""
import sys

BORDER = (151, 151, 151)  # the stored skin's pop-up window border
FILL = (240, 240, 240)


def load(path):
    with open(path, "rb") as f:
        magic, size, _, pixels = f.read().split(b"\n", 3)
    if magic != b"P6":
        raise SystemExit("not a PPM picture: " + path)
    width, height = (int(v) for v in size.split())
    return width, height, pixels


def menu_at(width, height, pixels, x, y):
    """The menu whose outline starts at (x, y), as (w, h), or None. The pointer is drawn on the
    screen too and may hide a few pixels of the outline near it: a few may differ."""
    def px(cx, cy):
        if not (0 <= cx < width and 0 <= cy < height):
            return None
        i = (cy * width + cx) * 3
        return tuple(pixels[i:i + 3])

    def mostly(points, colour):
        return sum(px(cx, cy) != colour for cx, cy in points) <= 4

    # Every menu of the program is at least 100 pixels wide and 40 high.
    if not mostly([(x + dx, y) for dx in range(30, 100)], BORDER):
        return None
    if not mostly([(x, y + dy) for dy in range(20, 40)], BORDER):
        return None
    if not mostly([(x + dx, y + 2) for dx in range(30, 100)], FILL):
        return None
    w = 100
    while px(x + w, y) == BORDER:
        w += 1
    h = 40
    while px(x, y + h) == BORDER:
        h += 1
    return w, h


def main():
    command, path, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    width, height, pixels = load(path)
    found = menu_at(width, height, pixels, x, y)
    if command == "menu":
        if not found:
            sys.exit(1)
        print("%dx%d+%d+%d" % (found[0], found[1], x, y))
    elif command == "nomenu":
        sys.exit(1 if found else 0)
    else:
        raise SystemExit("unknown check " + command)


if __name__ == "__main__":
    main()
