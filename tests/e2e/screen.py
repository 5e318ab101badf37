#!/usr/bin/python3
"""Checks on a screen picture (PPM), taken through VNC or from an X server.

  screen.py menu FILE X Y       a pop-up menu's outline has its top-left corner at (X, Y);
                                prints the menu's rectangle as WIDTHxHEIGHT+X+Y
  screen.py nomenu FILE X Y     no menu outline starts at (X, Y)
  screen.py window FILE         prints the rectangle (WIDTHxHEIGHT+X+Y) of what stands on the
                                plain background, the colour of the picture's corners
  screen.py at FILE RECT        the window stands exactly at RECT on the plain background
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


def background(width, height, pixels):
    def px(cx, cy):
        i = (cy * width + cx) * 3
        return bytes(pixels[i:i + 3])
    corners = [px(0, 0), px(width - 1, 0), px(0, height - 1), px(width - 1, height - 1)]
    return max(corners, key=corners.count)


def window_rect(width, height, pixels):
    """The bounds of the rows and columns with more than 40 pixels off the background: the
    pointer, drawn on the screen too, is smaller than that."""
    bg = background(width, height, pixels)
    plain_row = bg * width
    columns = [0] * width
    rows = []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        if row == plain_row:
            continue
        off = [x for x in range(width) if row[x * 3:x * 3 + 3] != bg]
        if len(off) > 40:
            rows.append(y)
        for x in off:
            columns[x] += 1
    cols = [x for x in range(width) if columns[x] > 40]
    if not rows or not cols:
        return None
    return cols[-1] - cols[0] + 1, rows[-1] - rows[0] + 1, cols[0], rows[0]


def stands_at(width, height, pixels, w, h, x, y):
    """Whether the window's edges are where RECT says: on each edge, at a quarter and at three
    quarters of its length, the pixel just inside is off the background and the one just outside
    on it, at one of the two at least (the pointer may cover the other)."""
    bg = background(width, height, pixels)

    def plain(cx, cy):
        if not (0 <= cx < width and 0 <= cy < height):
            return True
        i = (cy * width + cx) * 3
        return bytes(pixels[i:i + 3]) == bg

    def edge(inside, outside):
        return any(not plain(*a) and plain(*b) for a, b in zip(inside, outside))

    xs = (x + w // 4, x + 3 * w // 4)
    ys = (y + h // 4, y + 3 * h // 4)
    return (edge([(cx, y) for cx in xs], [(cx, y - 1) for cx in xs]) and
            edge([(cx, y + h - 1) for cx in xs], [(cx, y + h) for cx in xs]) and
            edge([(x, cy) for cy in ys], [(x - 1, cy) for cy in ys]) and
            edge([(x + w - 1, cy) for cy in ys], [(x + w, cy) for cy in ys]))


def parse_rect(text):
    size, x, y = text.split("+")
    w, h = size.split("x")
    return int(w), int(h), int(x), int(y)


def main():
    command, path = sys.argv[1], sys.argv[2]
    width, height, pixels = load(path)
    if command == "window":
        found = window_rect(width, height, pixels)
        if not found:
            sys.exit(1)
        print("%dx%d+%d+%d" % found)
        return
    if command == "at":
        sys.exit(0 if stands_at(width, height, pixels, *parse_rect(sys.argv[3])) else 1)
    x, y = int(sys.argv[3]), int(sys.argv[4])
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
