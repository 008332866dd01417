#!/usr/bin/env python3
"""Writes the texture and shader objects tests' fixture archive.

    make-objects-fixtures.py <out folder>

objects-fixtures.zrc (FILE 30450) holds "pictures/pattern.png", an 8-bit RGBA PNG of 24 x 16
pixels whose pixel (x, y) is (x * 10, y * 15, (x * y) % 256, 255 - x - y), the formula the tests
compare the read-back texture with.
"""
import os
import runpy
import struct
import sys
import zlib

WIDTH, HEIGHT = 24, 16


def pixel(x, y):
    return (x * 10, y * 15, (x * y) % 256, 255 - x - y)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pattern_png():
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)  # filter: none
        for x in range(WIDTH):
            raw += bytes(pixel(x, y))
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    packer = runpy.run_path(os.path.join(here, "..", "..", "..", "tools", "pack-archive.py"))
    archive = packer["build_archive"]([("pictures/pattern.png", pattern_png())])
    with open(os.path.join(out, "objects-fixtures.zrc"), "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main()
