#!/usr/bin/env python3
"""Makes the embedded fixtures of the stream and archive tests in <out folder>:
  fixture.zrc     FILE 30100, an asset archive packed by tools/pack-archive.py from archive/
  text-utf16.bin  FILE 30101, "A" CR LF "B" as UTF-16LE with a byte-order mark
The members' bytes are repeated in StreamFixtures.hpp; change both together."""
import os
import runpy
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = os.path.join(HERE, "..", "..", "..", "tools", "pack-archive.py")

DIARY_LINES = ["七日目の日記", "窓の外は雨だった。", "ﾗｼﾞｵ ABC 123"]


def diary_text():
    return "".join(line + "\r\n" for line in DIARY_LINES)


def members():
    text = diary_text()
    return {
        "Assets/BadEnd/BadEnd01.dat": bytes((i * 7 + 3) & 0xFF for i in range(150)),
        "Assets/Text/Diary-SJIS.txt": text.encode("cp932"),
        "Assets/Text/Diary-UTF8.txt": b"\xef\xbb\xbf" + text.encode("utf-8"),
        "Assets/Text/Diary-UTF16LE.txt": b"\xff\xfe" + text.encode("utf-16-le"),
        "Empty.txt": b"",
        "Engine_Textures/Large.dat": bytes((i * 13 + (i >> 8)) & 0xFF for i in range(70000)),
    }


def load_packer():
    """The packer's functions (its file name is not an importable module name)."""
    return runpy.run_path(PACKER)


def main(out):
    source = os.path.join(out, "archive")
    shutil.rmtree(source, ignore_errors=True)
    for name, data in members().items():
        path = os.path.join(source, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    load_packer()["pack"](source, os.path.join(out, "fixture.zrc"))
    with open(os.path.join(out, "text-utf16.bin"), "wb") as f:
        f.write(b"\xff\xfe" + "A\r\nB".encode("utf-16-le"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-stream-fixtures.py <out folder>")
    os.makedirs(sys.argv[1], exist_ok=True)
    main(sys.argv[1])
