#!/usr/bin/env python3
"""Makes the embedded fixtures of the ZIP reader tests in <out folder>, with Python's zipfile:
  plain.zip   FILE 30550: "readme.txt" (stored), "data/" (a directory member),
              "data/large.bin" (deflated, 70,000 bytes), "日本語.txt" (a UTF-8 name, deflated)
  hostile.zip FILE 30551: "../escape.txt", "/absolute.txt", "C:/drive.txt", "a/../../up.txt",
              "sub\\..\\..\\back.txt" and, last, the harmless "safe.txt"
  streamed.zip FILE 30552: one deflated member "-" (the bytes of large()) laid out as Info-ZIP's
              `zip -fz -` writes what it reads from standard input: the local header's sizes
              unknown (0xFFFFFFFF) and given in its zip64 field, the central entry's inflated
              size only in its zip64 field, and a zip64 end record before the end record, whose
              directory offset is unknown
  streamed-descriptors.zip FILE 30553: "a.txt" (large()) and "b.txt" (readme) as
              `zip -fd -fz` writes them: data descriptors with 8-byte sizes, zip64 fields in
              every header, and an end record whose directory offset is unknown (0xFFFFFFFF)
              with no zip64 end record at all
  prefixed.zip FILE 30554: 4,096 bytes before plain.zip, whose offsets do not count them (an
              archive appended to a program without adjusting it)
The members' bytes are repeated in ZIPReaderTest.cpp; change both together."""
import os
import struct
import sys
import zipfile
import zlib

STAMP = (2016, 8, 12, 0, 0, 0)


def large():
    return bytes((i * 13 + (i >> 8)) & 0xFF for i in range(70000))


def add(archive, name, data, method):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.compress_type = method
    archive.writestr(info, data)


def deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def streamed(members, descriptors, zip64_end):
    """An archive of (name, data) members in Info-ZIP's streamed zip64 layout."""
    body, central = b"", b""
    flags = 0x0008 if descriptors else 0
    for name, data in members:
        packed, crc = deflated(data), zlib.crc32(data)
        offset = len(body)
        sizes = (0, 0) if descriptors else (len(data), len(packed))
        local_extra = struct.pack("<HHQQ", 1, 16, *sizes)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, flags, 8, 0, 0x5021, 0 if descriptors else crc,
                            0xFFFFFFFF, 0xFFFFFFFF, len(name), len(local_extra)) + name + local_extra + packed
        if descriptors:
            body += struct.pack("<IIQQ", 0x08074B50, crc, len(packed), len(data))
        central_extra = struct.pack("<HHQ", 1, 8, len(data))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, flags, 8, 0, 0x5021, crc, len(packed),
                               0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0, offset) + name + central_extra
    end = b""
    if zip64_end:
        record_at = len(body) + len(central)
        end += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(members), len(members), len(central), len(body))
        end += struct.pack("<IIQI", 0x07064B50, 0, record_at, 1)
    end += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), 0xFFFFFFFF, 0)
    return body + central + end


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
    readme = b"Zarnet ZIP fixture\r\n"
    with open(os.path.join(out, "streamed.zip"), "wb") as f:
        f.write(streamed([(b"-", large())], descriptors=False, zip64_end=True))
    with open(os.path.join(out, "streamed-descriptors.zip"), "wb") as f:
        f.write(streamed([(b"a.txt", large()), (b"b.txt", readme)], descriptors=True, zip64_end=False))
    with open(os.path.join(out, "plain.zip"), "rb") as f:
        plain = f.read()
    with open(os.path.join(out, "prefixed.zip"), "wb") as f:
        f.write(bytes(i * 7 & 0xFF for i in range(4096)) + plain)


if __name__ == "__main__":
    main(sys.argv[1])
