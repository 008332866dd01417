#!/usr/bin/env python3
"""Converts a UTF-8 text file into the engine's resource text form:
UTF-16 little-endian with a byte-order mark, CR LF between lines, no line break after the last."""
import sys


def main(source, target):
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    data = b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le")
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: utf16-text.py source.txt target.bin")
    main(sys.argv[1], sys.argv[2])
