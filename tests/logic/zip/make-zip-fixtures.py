#!/usr/bin/env python3
"""Makes the embedded fixtures of the ZIP reader tests in <out folder>, with Python's zipfile:
  plain.zip   FILE 30550: "readme.txt" (stored), "data/" (a directory member),
              "data/large.bin" (deflated, 70,000 bytes), "日本語.txt" (a UTF-8 name, deflated)
  hostile.zip FILE 30551: "../escape.txt", "/absolute.txt", "C:/drive.txt", "a/../../up.txt",
              "sub\\..\\..\\back.txt" and, last, the harmless "safe.txt"
The members' bytes are repeated in ZIPReaderTest.cpp; change both together."""
import os
import sys
import zipfile

STAMP = (2016, 8, 12, 0, 0, 0)


def large():
    return bytes((i * 13 + (i >> 8)) & 0xFF for i in range(70000))


def add(archive, name, data, method):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.compress_type = method
    archive.writestr(info, data)


def main(out):
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(os.path.join(out, "plain.zip"), "w") as archive:
        add(archive, "readme.txt", b"Zarnet ZIP fixture\r\n", zipfile.ZIP_STORED)
        add(archive, "data/", b"", zipfile.ZIP_STORED)
        add(archive, "data/large.bin", large(), zipfile.ZIP_DEFLATED)
        add(archive, "日本語.txt", "窓の外は雨だった。".encode("utf-8"), zipfile.ZIP_DEFLATED)
    with zipfile.ZipFile(os.path.join(out, "hostile.zip"), "w") as archive:
        for name in ("../escape.txt", "/absolute.txt", "C:/drive.txt", "a/../../up.txt", "sub\\..\\..\\back.txt"):
            add(archive, name, b"outside", zipfile.ZIP_STORED)
        add(archive, "safe.txt", b"inside", zipfile.ZIP_STORED)


if __name__ == "__main__":
    main(sys.argv[1])
