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
    """The menu whose outline starts at (x, y), as (w, h), or None. The pointer may hide the
    outline's first pixels next to the corner, so the run along each edge is measured from a
    little way in."""
    def px(cx, cy):
        if not (0 <= cx < width and 0 <= cy < height):
            return None
        i = (cy * width + cx) * 3
        return tuple(pixels[i:i + 3])

    skip = 24
    if any(px(x + dx, y) != BORDER for dx in range(skip, skip + 30)):
        return None
    if any(px(x, y + dy) != BORDER for dy in range(skip, skip + 20)):
        return None
    if px(x + skip, y + skip) != FILL and px(x + skip + 10, y + 2) != FILL:
        return None
    w = skip
    while px(x + w, y) == BORDER:
        w += 1
    h = skip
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
