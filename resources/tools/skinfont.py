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


RAW_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}
RAW_OPENING = re.compile(r'"([^()\\\s]{0,16})\(')


def string_literals(text):
    """The string literals of C++ source, read in one pass: a "//" inside a literal is not a
    comment, and a quote inside a comment or a character literal starts no literal."""
    literals = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            raw = RAW_OPENING.match(text, j) if text[i:j] in RAW_PREFIXES else None
            if raw:
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end
                literals.append(text[raw.end():end])
                j = end + len(close)
            i = j
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] not in (c, "\n"):
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                literals.append(text[i + 1:j])
            i = j + 1
        else:
            i += 1
    return literals


def program_characters(paths):
    chars = set()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for literal in string_literals(f.read()):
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
