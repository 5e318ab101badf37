#!/usr/bin/python3
"""Cuts the skin's own Chinese font out of WenQuanYi Micro Hei: only the characters that the
program's captions and menus use, and the common Chinese punctuation, under a family name of
its own so that it never stands in for the system's full font.

    /usr/bin/python3 resources/tools/skinfont.py [--font FILE] OUTPUT SOURCE...

Every non-ASCII character in the string literals of the SOURCE files goes in. Needs
python3-fonttools and fonts-wqy-microhei; the output is committed, a build does not run this.
"""
import argparse
import re

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Brenvik Skin Hei"
PUNCTUATION = "，。、；：？！“”‘’（）《》【】…—·"


def program_characters(paths):
    chars = set()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"//[^\n]*", "", f.read())
        for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', text):
            chars.update(c for c in literal if ord(c) > 127)
    return chars


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", default="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
    parser.add_argument("output")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    text = "".join(sorted(program_characters(args.sources) | set(PUNCTUATION)))
    font = TTFont(args.font, fontNumber=0, lazy=False)
    options = subset.Options()
    options.hinting = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)

    # A name of its own: it holds only these characters.
    style = "Regular"
    names = {1: FAMILY, 2: style, 3: f"{FAMILY}; subset of WenQuanYi Micro Hei", 4: FAMILY,
             6: FAMILY.replace(" ", "") + "-" + style, 16: FAMILY, 17: style}
    table = font["name"]
    table.names = [n for n in table.names if n.nameID not in names and n.nameID not in (18, 21, 22)]
    for name_id, value in names.items():
        table.setName(value, name_id, 3, 1, 0x409)
        table.setName(value, name_id, 1, 0, 0)
    font.save(args.output)
    print(f"{args.output}: {len(text)} characters: {text}")


if __name__ == "__main__":
    main()
