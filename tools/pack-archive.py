#!/usr/bin/env python3
"""Writes an asset archive (magic "ZRAF", extension "zrc") of every file under a folder.

    pack-archive.py <folder> <out.zrc>

Layout, all integers little-endian, offsets from the start of the archive:
  header, 24 bytes:  "ZRAF", version uint32 0, entry count uint32, 12 reserved zero bytes
  directory:         per member a 24-byte entry (reserved uint32 0, name length uint32 in UTF-16
                     code units, size uint64, offset uint64) directly followed by the name in
                     UTF-16LE without terminator
  data:              the members' bytes in directory order, without gaps

Names are paths relative to the folder with "/" separators and A-Z lowered (only A-Z: the engine
lowers only those before its lookup). The directory is sorted by name in ascending order of UTF-16
code units. The output depends only on the names and bytes of the files.

From other build scripts (runpy.run_path, as the file name is no module name):
build_archive([(name, bytes), ...]) returns the archive's bytes for names given as they are to be
stored; collect_folder(folder) lists a folder's members; pack(folder, out) does both.
"""
import os
import struct
import sys

MAGIC = b"ZRAF"
HEADER_SIZE = 24
ENTRY_SIZE = 24
MAX_NAME_LENGTH = 4096


class PackError(Exception):
    pass


def lower_ascii(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def utf16_units(name):
    return len(name.encode("utf-16-le")) // 2


def build_archive(members):
    """The archive of (name, bytes) pairs; names are stored exactly as given."""
    # Big-endian UTF-16 bytes compare like the code units themselves.
    members = sorted(members, key=lambda member: member[0].encode("utf-16-be"))
    names = [name for name, _ in members]
    if len(set(names)) != len(names):
        duplicates = sorted({name for name in names if names.count(name) > 1})
        raise PackError("duplicate member names: " + ", ".join(duplicates))
    for name in names:
        if utf16_units(name) > MAX_NAME_LENGTH:
            raise PackError("member name longer than %d UTF-16 units: %s" % (MAX_NAME_LENGTH, name))

    directory_size = sum(ENTRY_SIZE + 2 * utf16_units(name) for name in names)
    offset = HEADER_SIZE + directory_size
    directory = bytearray()
    for name, data in members:
        encoded = name.encode("utf-16-le")
        directory += struct.pack("<IIQQ", 0, len(encoded) // 2, len(data), offset)
        directory += encoded
        offset += len(data)

    header = MAGIC + struct.pack("<II", 0, len(members)) + bytes(12)
    return header + bytes(directory) + b"".join(data for _, data in members)


def collect_folder(folder):
    """(stored name, bytes) of every file below folder, symbolic links to files included."""
    members = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for file_name in sorted(files):
            path = os.path.join(root, file_name)
            if not os.path.isfile(path):
                continue
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            with open(path, "rb") as f:
                members.append((lower_ascii(relative), f.read()))
    return members


def pack(folder, out):
    if not os.path.isdir(folder):
        raise PackError("not a folder: " + folder)
    data = build_archive(collect_folder(folder))
    # Written whole under a temporary name, so an interrupted run leaves no half archive behind.
    temporary = out + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, out)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: pack-archive.py <folder> <out.zrc>")
    try:
        pack(argv[1], argv[2])
    except (PackError, OSError) as error:
        sys.exit("pack-archive.py: %s" % error)


if __name__ == "__main__":
    main(sys.argv)
