#!/usr/bin/python3
"""Checks a folder's list files after a killed save: python3 check_lists.py DIR UNIVERSE.

UNIVERSE holds every row that may be in the lists, one a line. Each file must be whole (empty or
ending with CR LF) and hold only those rows, and every row must be in at least one of the two
files. Prints what is wrong and exits 1, or exits 0 quietly.
"""
import sys

folder, universe_file = sys.argv[1], sys.argv[2]
with open(universe_file, "rb") as f:
    universe = set(f.read().split(b"\n")) - {b""}
seen = set()
problems = []
for name in ("daiban.txt", "wancheng.txt"):
    with open(f"{folder}/{name}", "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\r\n"):
        problems.append(f"{name} is partly written ({len(data)} bytes, ends {data[-20:]!r})")
        continue
    rows = data.split(b"\r\n")[:-1] if data else []
    stray = [r for r in rows if r not in universe]
    if stray:
        problems.append(f"{name} holds rows never written: {stray[:3]!r}")
    seen.update(rows)
lost = universe - seen
if lost:
    problems.append(f"{len(lost)} rows are in neither file, e.g. {sorted(lost)[:3]!r}")
if problems:
    print("; ".join(problems))
    sys.exit(1)
