#!/usr/bin/env python3
"""Makes the embedded fixtures of the image tests.

    make-image-fixtures.py fixtures <out folder>
        image-fixtures.zrc  FILE 30200, an asset archive of encoded images and their expected pixels
        plain.png           FILE 30201, an 8-bit RGBA PNG (the same as "png/plain.png" in the archive)
    make-image-fixtures.py game <game.zrc> <out file>
        FILE 30202: one line "<member> <width> <height> <md5 of the RGBA bytes>" per PNG member of
        the game's archive, as decoded by PIL.

Expected pixels are members "<name>.rgba": width and height as uint32 little-endian, then the
RGBA bytes row by row. PNG files are written by hand here (every colour type, bit depth, palette
transparency, gamma, interlacing); JPEG, JPEG 2000 and WebP files by PIL, which also decodes them
for the expectation (it uses the same library versions as the engine). Broken files are made from
good ones: truncated, with a bad checksum, or with a header claiming 9000 x 9000 pixels.
"""
import hashlib
import io
import os
import runpy
import struct
import sys
import zlib

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = runpy.run_path(os.path.join(HERE, "..", "..", "..", "tools", "pack-archive.py"))

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


# ---------------------------------------------------------------- PNG, written by hand

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """One scanline of samples (a flat list) at the bit depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def png(pixels, depth, color_type, interlace=False, before_idat=b"", width=None, height=None):
    """pixels: rows of per-pixel sample tuples. width/height override the header (for lies)."""
    h = len(pixels)
    w = len(pixels[0])
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, w, dx))
            ys = list(range(y0, h, dy))
            if not xs or not ys:
                continue
            for y in ys:
                raw += b"\x00" + pack_row([s for x in xs for s in pixels[y][x]], depth)
    else:
        for row in pixels:
            raw += b"\x00" + pack_row([s for p in row for s in p], depth)
    ihdr = struct.pack(">IIBBBBB", width or w, height or h, depth, color_type, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + before_idat + chunk(b"IDAT", zlib.compress(bytes(raw)))
            + chunk(b"IEND", b""))


def rgba_member(width, height, rgba):
    return struct.pack("<II", width, height) + bytes(rgba)


def expected(image):
    rgba = image.convert("RGBA")
    return rgba_member(rgba.width, rgba.height, rgba.tobytes())


def noise_rgba(width, height, seed):
    rng = np.random.default_rng(seed)
    return rng.integers(0, 256, size=(height, width, 4), dtype=np.uint8)


def smooth_rgb(width, height):
    y, x = np.mgrid[0:height, 0:width]
    r = 128 + 100 * np.sin(x / 7.0)
    g = 128 + 100 * np.cos(y / 5.0)
    b = (x * 255 // max(width - 1, 1) + y * 3) % 256
    return np.dstack([r, g, b]).astype(np.uint8)


def png_fixtures(m):
    # Grey, 1 bit: a checkerboard of black and white.
    grey = [[((x + y) % 2,) for x in range(11)] for y in range(3)]
    m["png/gray1.png"] = png(grey, 1, 0)
    m["png/gray1.png.rgba"] = rgba_member(11, 3, b"".join(bytes([v * 255] * 3 + [255]) for row in grey for (v,) in row))

    # Palette, 2 bits, with a tRNS chunk for three of its four entries.
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)]
    alphas = [0, 128, 255]
    indices = [[((x * 3 + y) % 4,) for x in range(9)] for y in range(4)]
    plte = chunk(b"PLTE", bytes(c for p in palette for c in p)) + chunk(b"tRNS", bytes(alphas))
    m["png/palette-trns.png"] = png(indices, 2, 3, before_idat=plte)
    m["png/palette-trns.png.rgba"] = rgba_member(9, 4, b"".join(
        bytes(palette[i]) + bytes([alphas[i] if i < len(alphas) else 255]) for row in indices for (i,) in row))

    # RGBA, 16 bits: samples k * 257 + d, |d| <= 100, must come out as k (scaled, not cut).
    rng = np.random.default_rng(16)
    ks = rng.integers(1, 255, size=(5, 6, 4))
    ds = rng.integers(-100, 101, size=(5, 6, 4))
    deep = [[tuple(int(ks[y, x, c] * 257 + ds[y, x, c]) for c in range(4)) for x in range(6)] for y in range(5)]
    m["png/rgba16.png"] = png(deep, 16, 6)
    m["png/rgba16.png.rgba"] = rgba_member(6, 5, bytes(int(v) for v in ks.reshape(-1)))

    # RGB, 8 bits, Adam7-interlaced, 13 x 11 (every pass partly filled).
    rgb = smooth_rgb(13, 11)
    m["png/rgb-interlaced.png"] = png([[tuple(int(c) for c in rgb[y, x]) for x in range(13)] for y in range(11)], 8, 2,
                                      interlace=True)
    m["png/rgb-interlaced.png.rgba"] = expected(Image.fromarray(rgb, "RGB"))

    # Grey with alpha, 8 bits.
    ga = [[(x * 20 % 256, 255 - y * 40) for x in range(7)] for y in range(5)]
    m["png/gray-alpha.png"] = png(ga, 8, 4)
    m["png/gray-alpha.png.rgba"] = rgba_member(7, 5, b"".join(bytes([g, g, g, a]) for row in ga for (g, a) in row))

    # RGB with gAMA 1.0: shown on a 2.2 screen every value v becomes 255 * (v / 255) ^ (1 / 2.2).
    values = [0, 32, 64, 128, 200, 255]
    m["png/gamma.png"] = png([[(v, v, v) for v in values]], 8, 2, before_idat=chunk(b"gAMA", struct.pack(">I", 100000)))
    m["png/gamma.png.rgba"] = rgba_member(len(values), 1, b"".join(
        bytes([round(255 * (v / 255) ** (1 / 2.2))] * 3 + [255]) for v in values))

    # Plain RGBA, 8 bits, noise (so it compresses badly and truncation cuts deep into IDAT).
    plain = noise_rgba(64, 48, 1)
    buffer = io.BytesIO()
    Image.fromarray(plain, "RGBA").save(buffer, "PNG")
    m["png/plain.png"] = buffer.getvalue()
    m["png/plain.png.rgba"] = rgba_member(64, 48, plain.tobytes())

    good = m["png/plain.png"]
    m["png/truncated.png"] = good[: len(good) // 2]
    idat = good.index(b"IDAT")
    broken = bytearray(good)
    broken[idat + 100] ^= 0xFF  # the chunk's CRC no longer matches
    m["png/bad-crc.png"] = bytes(broken)
    m["png/garbage.png"] = good[:8] + bytes((i * 37 + 11) & 0xFF for i in range(200))
    # IHDR claims 9000 x 9000; the data is a few rows only.
    small = [[(1, 2, 3, 4)] * 4 for _ in range(4)]
    m["png/huge.png"] = png(small, 8, 6, width=9000, height=9000)

    # Grey with alpha again, with the ancillary chunks that libpng allocates by their stated length.
    texts = (chunk(b"tEXt", b"Title\0Hollowpane") +
             chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"a room for seven days")) +
             chunk(b"iTXt", "Author\0\0\0ja\0\u4f5c\u8005\0Zarnet".encode("utf-8")) +
             chunk(b"sCAL", b"\x01" + b"1.5\0" + b"2.5") +
             chunk(b"pCAL", b"depth\0" + struct.pack(">iiBB", 0, 100, 0, 2) + b"m\0" + b"0\0" + b"1") +
             chunk(b"sPLT", b"grey\0" + bytes([8]) + b"".join(bytes([g, g, g, 255]) + struct.pack(">H", 1) for g in (0, 128, 255))))
    m["png/texts.png"] = png(ga, 8, 4, before_idat=texts)
    m["png/texts.png.rgba"] = m["png/gray-alpha.png.rgba"]
    # A valid 1 x 1 header, then the header of one of those chunks claiming 2 GiB - 1 bytes: 41 bytes.
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
    for kind in ("tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "eXIf"):
        claim = b"\x89PNG\r\n\x1a\n" + ihdr + struct.pack(">I", 0x7FFFFFFF) + kind.encode("ascii")
        assert len(claim) == 41
        m["png/claim-%s.png" % kind.lower()] = claim

    # The sanity of the hand-written files: PIL reads them as expected (gamma aside, which PIL ignores).
    for name in ["gray1", "palette-trns", "rgb-interlaced", "gray-alpha", "texts"]:
        assert expected(Image.open(io.BytesIO(m["png/%s.png" % name]))) == m["png/%s.png.rgba" % name], name


# ---------------------------------------------------------------- JPEG, JPEG 2000, WebP through PIL

def saved(image, fmt, **options):
    buffer = io.BytesIO()
    image.save(buffer, fmt, **options)
    return buffer.getvalue()


def segment_end(data, offset):
    """The end of the JPEG marker segment at offset (marker, length, payload)."""
    return offset + 2 + struct.unpack(">H", data[offset + 2:offset + 4])[0]


def jpeg_fixtures(m):
    photo = Image.fromarray(smooth_rgb(40, 30), "RGB")
    jfif = saved(photo, "JPEG", quality=90)
    assert jfif[:4] == b"\xff\xd8\xff\xe0" and jfif[6:10] == b"JFIF"
    m["jpeg/photo.jpg"] = jfif
    m["jpeg/photo.jpg.rgba"] = expected(Image.open(io.BytesIO(jfif)))

    # The same picture behind an Exif segment instead of JFIF.
    app0_end = segment_end(jfif, 2)
    exif_payload = b"Exif\x00\x00" + b"MM\x00\x2a\x00\x00\x00\x08\x00\x00"
    exif = b"\xff\xd8" + b"\xff\xe1" + struct.pack(">H", len(exif_payload) + 2) + exif_payload + jfif[app0_end:]
    m["jpeg/exif.jpg"] = exif
    # Without any application segment the file starts FF D8 FF DB.
    bare = b"\xff\xd8" + jfif[app0_end:]
    assert bare[:4] == b"\xff\xd8\xff\xdb"
    m["jpeg/bare.jpg"] = bare

    m["jpeg/truncated.jpg"] = jfif[: len(jfif) * 6 // 10]
    sof = jfif.index(b"\xff\xc0")
    huge = bytearray(jfif)
    huge[sof + 5:sof + 9] = struct.pack(">HH", 9000, 9000)
    m["jpeg/huge.jpg"] = bytes(huge)
    garbage = bytearray(jfif)
    garbage[app0_end:app0_end + 40] = bytes(range(40))
    m["jpeg/corrupt.jpg"] = bytes(garbage)


def jp2_fixtures(m):
    picture = Image.fromarray(smooth_rgb(24, 16), "RGB")
    data = saved(picture, "JPEG2000")  # lossless by default
    assert data[:12] == b"\x00\x00\x00\x0cjP  \r\n\x87\n"
    m["jp2/rgb.jp2"] = data
    m["jp2/rgb.jp2.rgba"] = expected(Image.open(io.BytesIO(data)))
    assert m["jp2/rgb.jp2.rgba"] == expected(picture)

    # 16-bit grey: full scale must stay white (255), mid-scale rounds to 128.
    samples = np.array([[0, 65535, 32768, 32767, 257, 65280]], dtype=np.uint16)
    grey = Image.fromarray(samples, "I;16")
    m["jp2/gray16.jp2"] = saved(grey, "JPEG2000")
    bytes8 = [0, 255, 128, 128, 1, 255]
    m["jp2/gray16.jp2.rgba"] = rgba_member(6, 1, b"".join(bytes([v, v, v, 255]) for v in bytes8))

    m["jp2/truncated.jp2"] = data[: len(data) * 6 // 10]
    huge = bytearray(data)
    ihdr = huge.index(b"ihdr")
    huge[ihdr + 4:ihdr + 12] = struct.pack(">II", 9000, 9000)
    siz = huge.index(b"\xff\x51")
    # Xsiz, Ysiz, then the image and tile offsets; the tile size becomes the whole canvas.
    huge[siz + 6:siz + 14] = struct.pack(">II", 9000, 9000)
    huge[siz + 22:siz + 30] = struct.pack(">II", 9000, 9000)
    m["jp2/huge.jp2"] = bytes(huge)


def webp_fixtures(m):
    rgba = noise_rgba(20, 12, 3)
    rgba[:, :, 3] = np.where(rgba[:, :, 3] < 64, 0, rgba[:, :, 3])
    lossless = saved(Image.fromarray(rgba, "RGBA"), "WEBP", lossless=True)
    m["webp/lossless.webp"] = lossless
    m["webp/lossless.webp.rgba"] = expected(Image.open(io.BytesIO(lossless)))
    lossy = saved(Image.fromarray(smooth_rgb(32, 24), "RGB"), "WEBP", quality=80)
    m["webp/lossy.webp"] = lossy
    m["webp/lossy.webp.rgba"] = expected(Image.open(io.BytesIO(lossy)))

    m["webp/truncated.webp"] = lossless[: len(lossless) * 6 // 10]
    huge = bytearray(lossless)
    vp8l = huge.index(b"VP8L")
    bits = struct.unpack("<I", huge[vp8l + 9:vp8l + 13])[0]
    bits = (bits & ~0x0FFFFFFF) | 8999 | (8999 << 14)
    huge[vp8l + 9:vp8l + 13] = struct.pack("<I", bits)
    if huge[12:16] == b"VP8X":
        huge[24:30] = (8999).to_bytes(3, "little") * 2
    m["webp/huge.webp"] = bytes(huge)


def make_fixtures(out):
    m = {}
    png_fixtures(m)
    jpeg_fixtures(m)
    jp2_fixtures(m)
    webp_fixtures(m)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "image-fixtures.zrc"), "wb") as f:
        f.write(PACKER["build_archive"](sorted(m.items())))
    with open(os.path.join(out, "plain.png"), "wb") as f:
        f.write(m["png/plain.png"])


# ---------------------------------------------------------------- the game's pictures

def read_archive(data):
    count = struct.unpack_from("<I", data, 8)[0]
    pos = 24
    for _ in range(count):
        _, length, size, offset = struct.unpack_from("<IIQQ", data, pos)
        pos += 24
        name = data[pos:pos + length * 2].decode("utf-16-le")
        pos += length * 2
        yield name, data[offset:offset + size]


def make_game_list(archive, out):
    with open(archive, "rb") as f:
        data = f.read()
    lines = []
    for name, member in read_archive(data):
        if not name.endswith(".png"):
            continue
        image = Image.open(io.BytesIO(member))
        assert "gamma" not in image.info, name  # the engine would correct it, PIL does not
        rgba = image.convert("RGBA")
        lines.append("%s %d %d %s\n" % (name, rgba.width, rgba.height, hashlib.md5(rgba.tobytes()).hexdigest()))
    assert lines, "no pictures in the game's archive"
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "fixtures":
        make_fixtures(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "game":
        make_game_list(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
