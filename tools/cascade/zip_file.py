"""Packs one file into a ZIP archive under the given member name, with a fixed time stamp.

    zip_file.py <input> <member name> <output .zip>
"""
import os
import sys
import zipfile


def main(source, member, output):
    with open(source, "rb") as f:
        data = f.read()
    tmp = output + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(member, date_time=(2016, 8, 12, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
    os.replace(tmp, output)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
