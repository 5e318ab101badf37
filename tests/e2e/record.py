#!/usr/bin/python3
"""Writes a record of a change in the exact format the program writes, for the tests that plant
one: record.py OUT KIND:NEW:FILE [KIND:NEW:FILE ...] [--ctime-off N]. The numbers come from the
files in the current directory as they are now (NEW not followed, FILE followed); --ctime-off
shifts the new version's recorded change time by N nanoseconds."""
import os
import sys


def checksum(data: bytes) -> str:
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def main() -> None:
    args = sys.argv[1:]
    ctime_off = 0
    if "--ctime-off" in args:
        i = args.index("--ctime-off")
        ctime_off = int(args[i + 1])
        del args[i:i + 2]
    out, entries = args[0], args[1:]
    fields = ["brenvik-commit", "1", str(len(entries))]
    for entry in entries:
        kind, new, file = entry.split(":")
        try:
            st = os.lstat(new)
            nsec = (st.st_ctime_ns % 10**9 + ctime_off) % 10**9
            numbers = [st.st_ino, st.st_size, st.st_ctime_ns // 10**9, nsec]
        except FileNotFoundError:
            numbers = [0, 0, 0, 0]
        try:
            st = os.stat(file)
            numbers += [st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns // 10**9,
                        st.st_mtime_ns % 10**9]
        except FileNotFoundError:
            numbers += [0, 0, 0, 0, 0]
        fields += [kind, new, file] + [str(n) for n in numbers]
    data = b"".join(f.encode() + b"\0" for f in fields)
    data += checksum(data).encode() + b"\0"
    with open(out, "wb") as f:
        f.write(data)


main()
