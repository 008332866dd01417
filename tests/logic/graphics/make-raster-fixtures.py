#!/usr/bin/env python3
"""Makes the BMP, TGA, PPM, DDS and TIFF files of the raster codec tests.

    make-raster-fixtures.py <out folder>
        raster-fixtures.zrc  FILE 31200, an asset archive of the files and their expected pixels

Expected pixels are members "<name>.rgba" as in the image fixtures: width and height as uint32
little-endian, then the RGBA bytes row by row. Files the decoders must refuse have no such member.
Every file is written here field by field (struct); PIL, where it reads the layout, decodes each
one as a check of the writer: what PIL reads must be the expected pixels (DDS colours within the
rounding of its other colour expansion).
"""
import io
import os
import runpy
import struct
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = runpy.run_path(os.path.join(HERE, "..", "..", "..", "tools", "pack-archive.py"))


def rgba_member(pixels):
    """pixels: an (h, w, 4) uint8 array."""
    h, w = pixels.shape[:2]
    return struct.pack("<II", w, h) + pixels.astype(np.uint8).tobytes()


def opaque(rgb):
    return np.dstack([rgb, np.full(rgb.shape[:2], 255, np.uint8)])


def pattern(width, height, seed, channels=3):
    rng = np.random.default_rng(seed)
    return rng.integers(0, 256, size=(height, width, channels), dtype=np.uint8)


def pil_rgba(data):
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGBA"))


def check_with_pil(name, data, expected, tolerance=0):
    got = pil_rgba(data).astype(int)
    assert got.shape == expected.shape, name
    assert np.abs(got - expected.astype(int)).max() <= tolerance, name


# ---------------------------------------------------------------- BMP

def bmp(width, height, bits, rows, palette=b"", colors_used=0, gap=0, top_down=False, offset=None):
    """rows: the stored rows (already padded), in file order."""
    pixels = b"".join(rows)
    data_offset = 54 + len(palette) + gap if offset is None else offset
    header = b"BM" + struct.pack("<IHHI", data_offset + len(pixels), 0, 0, data_offset)
    header += struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(pixels),
                          2835, 2835, colors_used, 0)
    return header + palette + b"\xEE" * gap + pixels


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def bmp_fixtures(m):
    # 8 bits with a 252-colour palette (biClrUsed 252): the pixels start right after it.
    w, h = 13, 7
    colors = pattern(252, 1, 1)[0]
    palette = b"".join(bytes([c[2], c[1], c[0], 0]) for c in colors)
    rng = np.random.default_rng(2)
    indices = rng.integers(0, 252, size=(h, w), dtype=np.uint8)
    rows = [padded(bytes(indices[y])) for y in reversed(range(h))]
    m["bmp/pal8-252.bmp"] = bmp(w, h, 8, rows, palette, colors_used=252)
    m["bmp/pal8-252.bmp.rgba"] = rgba_member(opaque(colors[indices]))

    # 8 bits, a full palette, then 36 bytes before the pixels (bfOffBits says where), top-down.
    colors = pattern(256, 1, 3)[0]
    palette = b"".join(bytes([c[2], c[1], c[0], 0]) for c in colors)
    indices = np.random.default_rng(4).integers(0, 256, size=(5, 6), dtype=np.uint8)
    rows = [padded(bytes(indices[y])) for y in range(5)]
    m["bmp/pal8-offset.bmp"] = bmp(6, 5, 8, rows, palette, gap=36, top_down=True)
    m["bmp/pal8-offset.bmp.rgba"] = rgba_member(opaque(colors[indices]))

    # 24 bits with a palette of 256 entries that the pixels do not use.
    rgb = pattern(5, 4, 5)
    junk = bytes(range(256)) * 4
    rows = [padded(rgb[y][:, ::-1].tobytes()) for y in reversed(range(4))]
    m["bmp/rgb24-palette.bmp"] = bmp(5, 4, 24, rows, junk, colors_used=256)
    m["bmp/rgb24-palette.bmp.rgba"] = rgba_member(opaque(rgb))

    # bfOffBits past the end of the file, and into the palette.
    m["bmp/offset-past-end.bmp"] = bmp(5, 4, 24, rows, offset=4000)
    m["bmp/offset-in-palette.bmp"] = bmp(6, 5, 8, [padded(bytes(r)) for r in indices], palette, offset=100)

    for name in ["pal8-252", "pal8-offset", "rgb24-palette"]:
        expected = np.frombuffer(m["bmp/%s.bmp.rgba" % name][8:], np.uint8)
        check_with_pil(name, m["bmp/%s.bmp" % name], expected.reshape(pil_rgba(m["bmp/%s.bmp" % name]).shape))


# ---------------------------------------------------------------- TGA

def tga_header(kind, width, height, depth, descriptor, id_field=b""):
    return struct.pack("<BBBHHBHHHHBB", len(id_field), 0, kind, 0, 0, 0, 0, 0, width, height, depth,
                       descriptor) + id_field


def rle_packets(pixels, width):
    """Run-length packets over a flat list of stored pixels (bytes), each row on its own (as the
    format asks of writers)."""
    return b"".join(row_packets(pixels[y:y + width]) for y in range(0, len(pixels), width))


def row_packets(pixels):
    out = bytearray()
    i = 0
    n = len(pixels)
    while i < n:
        run = 1
        while i + run < n and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out.append(0x80 | (run - 1))
            out += pixels[i]
            i += run
            continue
        raw = 1
        while i + raw < n and raw < 128 and pixels[i + raw] != pixels[i + raw - 1]:
            raw += 1
        out.append(raw - 1)
        out += b"".join(pixels[i:i + raw])
        i += raw
    return bytes(out)


def runs_picture(width, height, channels, seed):
    """Colour runs (of lengths up to 200, so rows end inside runs) mixed with noise."""
    rng = np.random.default_rng(seed)
    flat = []
    while len(flat) < width * height:
        colour = rng.integers(0, 256, size=channels, dtype=np.uint8)
        if rng.random() < 0.5:
            flat += [colour] * int(rng.integers(2, 200))
        else:
            flat += list(rng.integers(0, 256, size=(int(rng.integers(1, 140)), channels), dtype=np.uint8))
    return np.array(flat[:width * height], np.uint8).reshape(height, width, channels)


def tga_fixtures(m):
    # Type 10, 24 bits, bottom-up, with an ID field.
    w, h = 37, 9
    rgb = runs_picture(w, h, 3, 6)
    stored = [bytes(p[::-1]) for y in reversed(range(h)) for p in rgb[y]]
    m["tga/rle24.tga"] = tga_header(10, w, h, 24, 0x00, b"zarnet") + rle_packets(stored, w)
    m["tga/rle24.tga.rgba"] = rgba_member(opaque(rgb))

    # Type 10, 32 bits, top-down.
    w, h = 23, 11
    rgba = runs_picture(w, h, 4, 7)
    stored = [bytes([p[2], p[1], p[0], p[3]]) for y in range(h) for p in rgba[y]]
    rle32 = tga_header(10, w, h, 32, 0x28) + rle_packets(stored, w)
    m["tga/rle32.tga"] = rle32
    m["tga/rle32.tga.rgba"] = rgba_member(rgba)

    # The same data cut in the middle, and a run that goes past the last pixel.
    m["tga/rle32-cut.tga"] = rle32[:len(rle32) // 2]
    m["tga/rle-overrun.tga"] = tga_header(10, 2, 2, 24, 0x20) + bytes([0x84, 1, 2, 3])

    # Type 2 with a colour map of 3 entries of 24 bits before the pixels.
    rgb = pattern(3, 2, 8)
    cmap = struct.pack("<BBBHHB", 0, 1, 2, 0, 3, 24)
    header = cmap + struct.pack("<HHHHBB", 0, 0, 3, 2, 24, 0x20)
    m["tga/colour-map.tga"] = header + bytes(range(9)) + b"".join(bytes(p[::-1]) for row in rgb for p in row)
    m["tga/colour-map.tga.rgba"] = rgba_member(opaque(rgb))

    # Types the decoder does not read: colour-mapped (1), grey (3), and grey run-length (11).
    for kind in (1, 3, 11):
        m["tga/type%d.tga" % kind] = tga_header(kind, 2, 2, 24, 0x20) + bytes(12)

    # (PIL takes the colour map of a true-colour file for a palette: it checks the other two.)
    for name in ["rle24", "rle32"]:
        expected = np.frombuffer(m["tga/%s.tga.rgba" % name][8:], np.uint8)
        check_with_pil(name, m["tga/%s.tga" % name], expected.reshape(pil_rgba(m["tga/%s.tga" % name]).shape))


# ---------------------------------------------------------------- PPM

def ppm_fixtures(m):
    # P6 with a comment in the header, the whole header on one line, and a raster holding bytes
    # a text reader would change (CR, LF, Ctrl-Z).
    w, h = 7, 5
    rgb = pattern(w, h, 9)
    rgb[0, 0] = (13, 10, 26)
    rgb[2, 3] = (26, 13, 10)
    m["ppm/binary.ppm"] = b"P6\n# made by hand\n7 5\n255\n" + rgb.tobytes()
    m["ppm/binary.ppm.rgba"] = rgba_member(opaque(rgb))
    m["ppm/binary-one-line.ppm"] = b"P6 7 5 255\n" + rgb.tobytes()
    m["ppm/binary-one-line.ppm.rgba"] = m["ppm/binary.ppm.rgba"]
    check_with_pil("binary.ppm", m["ppm/binary.ppm"], opaque(rgb))
    check_with_pil("binary-one-line.ppm", m["ppm/binary-one-line.ppm"], opaque(rgb))

    # Maximum 15: v becomes v / 15 x 255 + 0.5, truncated.
    small = pattern(4, 3, 10) % 16
    m["ppm/binary-max15.ppm"] = b"P6\n4 3\n15\n" + small.tobytes()
    m["ppm/binary-max15.ppm.rgba"] = rgba_member(opaque((small.astype(int) * 255 * 2 + 15) // 30))

    # Refused: short raster, 16-bit samples, grey and bitmap kinds.
    m["ppm/binary-cut.ppm"] = m["ppm/binary.ppm"][:-4]
    m["ppm/binary-16bit.ppm"] = b"P6\n2 1\n65535\n" + bytes(12)
    m["ppm/grey.pgm.ppm"] = b"P5\n2 2\n255\n" + bytes(4)
    m["ppm/bitmap.pbm.ppm"] = b"P1\n2 2\n0 1\n1 0\n"


# ---------------------------------------------------------------- DDS

def dds_header(width, height, fourcc):
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<IIII", header, 4, 124, 0x1007, height, width)
    struct.pack_into("<II4s", header, 76, 32, 0x4, fourcc)
    struct.pack_into("<I", header, 108, 0x1000)
    return bytes(header)


def expand565(c):
    return np.array([(c >> 11) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3])


def colour_block(c0, c1, indices):
    """indices: 16 values 0..3; always the four-colour palette (BC2 and BC3 colour halves)."""
    e0, e1 = expand565(c0), expand565(c1)
    palette = [e0, e1, (2 * e0 + e1 + 1) // 3, (e0 + 2 * e1 + 1) // 3]
    bits = sum(i << (2 * k) for k, i in enumerate(indices))
    return struct.pack("<HHI", c0, c1, bits), [palette[i] for i in indices]


def dds_fixtures(m):
    # 8 x 8, four blocks: colour0 < colour1, colour0 == colour1, colour0 > colour1, and black to
    # white. Every index is used, index 3 included, where the three-colour rule gives black.
    endpoints = [(0x001F, 0xF800), (0x7BEF, 0x7BEF), (0xF800, 0x07E0), (0x0000, 0xFFFF)]
    rng = np.random.default_rng(11)
    blocks_colour = []
    for b, (c0, c1) in enumerate(endpoints):
        indices = [k % 4 for k in range(16)]
        rng.shuffle(indices)
        blocks_colour.append(colour_block(c0, c1, indices))
    for fourcc, name in ((b"DXT5", "dxt5"), (b"DXT3", "dxt3")):
        data = bytearray()
        pixels = np.zeros((8, 8, 4), np.uint8)
        for b, (block, colours) in enumerate(blocks_colour):
            alpha = [(37 * k + 11 * b) % 256 for k in range(16)]
            if fourcc == b"DXT5":
                # alpha0 > alpha1: eight values between them, indices 0..7 in turn.
                a0, a1 = 240, 16
                values = [a0, a1] + [((8 - i) * a0 + (i - 1) * a1) // 7 for i in range(2, 8)]
                codes = [k % 8 for k in range(16)]
                bits = sum(c << (3 * k) for k, c in enumerate(codes))
                data += bytes([a0, a1]) + bits.to_bytes(6, "little")
                alpha = [values[c] for c in codes]
            else:
                nibbles = [a >> 4 for a in alpha]
                data += sum(n << (4 * k) for k, n in enumerate(nibbles)).to_bytes(8, "little")
                alpha = [n * 17 for n in nibbles]
            data += block
            by, bx = divmod(b, 2)
            for k in range(16):
                y, x = divmod(k, 4)
                pixels[by * 4 + y, bx * 4 + x] = list(colours[k]) + [alpha[k]]
        m["dds/%s-colour.dds" % name] = dds_header(8, 8, fourcc) + bytes(data)
        m["dds/%s-colour.dds.rgba" % name] = rgba_member(pixels)
        # PIL expands 5:6:5 with the high bits repeated, the engine by shifting: up to 7 apart.
        check_with_pil(name, m["dds/%s-colour.dds" % name], pixels, tolerance=8)
    m["dds/dxt5-cut.dds"] = m["dds/dxt5-colour.dds"][:128 + 40]


# ---------------------------------------------------------------- TIFF

def lzw(data):
    """TIFF LZW (MSB first, codes widened one code early), one clear code at the start."""
    out, acc, nbits_acc = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, nbits_acc
        acc = (acc << width) | code
        nbits_acc += width
        while nbits_acc >= 8:
            nbits_acc -= 8
            out.append((acc >> nbits_acc) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    free, width = 258, 9
    put(256, width)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        put(table[w], width)
        table[wc] = free
        free += 1
        if free == 4094:
            put(256, width)
            table = {bytes([i]): i for i in range(256)}
            free, width = 258, 9
        elif free > (1 << width) - 1:
            width += 1
        w = bytes([byte])
    if w:
        put(table[w], width)
        free += 1
        if free > (1 << width) - 1 and width < 12:
            width += 1
    put(257, width)
    if nbits_acc:
        out.append((acc << (8 - nbits_acc)) & 0xFF)
    return bytes(out)


def tiff(width, height, samples, photometric, planar, strips, rows_per_strip, compression=1, offsets=None):
    """A little-endian TIFF of 8-bit samples; strips: the stored strips in order."""
    data_start = 8
    body = b"".join(strips)
    strip_offsets = []
    pos = data_start
    for s in strips:
        strip_offsets.append(pos)
        pos += len(s)
    if offsets is not None:
        strip_offsets = offsets
    extra = bytearray()
    ifd_offset = data_start + len(body)
    entries = []
    count = 12

    def array(kind, values):
        nonlocal extra
        fmt = {3: "H", 4: "I"}[kind]
        raw = struct.pack("<%d%s" % (len(values), fmt), *values)
        if len(raw) <= 4:
            return raw.ljust(4, b"\0")
        at = ifd_offset + 2 + count * 12 + 4 + len(extra)
        extra += raw
        return struct.pack("<I", at)

    fields = [
        (256, 4, [width]), (257, 4, [height]), (258, 3, [8] * samples), (259, 3, [compression]),
        (262, 3, [photometric]), (273, 4, strip_offsets), (277, 3, [samples]), (278, 4, [rows_per_strip]),
        (279, 4, [len(s) for s in strips]), (284, 3, [planar]),
    ]
    if samples == 4:
        fields.append((338, 3, [2]))
    count = len(fields)
    for tag, kind, values in fields:
        entries.append(struct.pack("<HHI", tag, kind, len(values)) + array(kind, values))
    ifd = struct.pack("<H", count) + b"".join(entries) + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", ifd_offset) + body + ifd + bytes(extra)


def tiff_fixtures(m):
    # RGB in separate planes, LZW, 8 rows per strip: 5 strips per plane.
    w, h, rps = 19, 37, 8
    rgb = np.dstack([runs_picture(w, h, 1, 12 + c)[:, :, 0] for c in range(3)])
    strips = [lzw(rgb[y:y + rps, :, p].tobytes()) for p in range(3) for y in range(0, h, rps)]
    m["tiff/planar-lzw.tif"] = tiff(w, h, 3, 2, 2, strips, rps, compression=5)
    m["tiff/planar-lzw.tif.rgba"] = rgba_member(opaque(rgb))
    check_with_pil("planar-lzw", m["tiff/planar-lzw.tif"], opaque(rgb))
    # The same picture contiguous with LZW (the way that always worked).
    strips = [lzw(rgb[y:y + rps].tobytes()) for y in range(0, h, rps)]
    m["tiff/contiguous-lzw.tif"] = tiff(w, h, 3, 2, 1, strips, rps, compression=5)
    m["tiff/contiguous-lzw.tif.rgba"] = m["tiff/planar-lzw.tif.rgba"]
    check_with_pil("contiguous-lzw", m["tiff/contiguous-lzw.tif"], opaque(rgb))

    # CIE L*a*b* samples: refused.
    lab = pattern(4, 3, 13)
    m["tiff/lab.tif"] = tiff(4, 3, 3, 8, 1, [lab.tobytes()], 3)

    # 12 rows in three strips, the second pointing past the end of the file: rows 0-3 decode,
    # the rest stay zero (nothing after the failed strip is read).
    rgb = pattern(5, 12, 15)
    strips = [rgb[y:y + 4].tobytes() for y in range(0, 12, 4)]
    good = tiff(5, 12, 3, 2, 1, strips, 4)
    broken = tiff(5, 12, 3, 2, 1, strips, 4, offsets=[8, 1 << 20, 8 + 2 * len(strips[0])])
    assert len(broken) == len(good)
    m["tiff/broken-strip.tif"] = broken
    partial = opaque(rgb).copy()
    partial[4:] = 0
    m["tiff/broken-strip.tif.rgba"] = rgba_member(partial)
    check_with_pil("strips", good, opaque(rgb))

    # 8192 x 8192 uncompressed RGB with no pixel data at all.
    m["tiff/header-only.tif"] = tiff(8192, 8192, 3, 2, 1, [b""], 8192)


def make_fixtures(out):
    m = {}
    bmp_fixtures(m)
    tga_fixtures(m)
    ppm_fixtures(m)
    dds_fixtures(m)
    tiff_fixtures(m)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "raster-fixtures.zrc"), "wb") as f:
        f.write(PACKER["build_archive"](sorted(m.items())))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make_fixtures(sys.argv[1])
