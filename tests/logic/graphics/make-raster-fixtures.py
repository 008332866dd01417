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
import functools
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

    # P3 with its whole header on one line, and with comments between the header's numbers.
    m["ppm/plain-one-line.ppm"] = b"P3 7 5 255 " + " ".join(str(v) for v in rgb.flatten()).encode() + b"\n"
    m["ppm/plain-one-line.ppm.rgba"] = m["ppm/binary.ppm.rgba"]
    m["ppm/plain-comments.ppm"] = (b"P3 # plain\n7 # wide\n5\n# the maximum next\n255\n" +
                                   b"\n".join(" ".join(str(v) for v in row.flatten()).encode() for row in rgb) + b"\n")
    m["ppm/plain-comments.ppm.rgba"] = m["ppm/binary.ppm.rgba"]
    check_if_pil_reads("plain-one-line.ppm", m["ppm/plain-one-line.ppm"], opaque(rgb))
    check_if_pil_reads("plain-comments.ppm", m["ppm/plain-comments.ppm"], opaque(rgb))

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
    """The 5:6:5 endpoint widened with its high bits repeated (31 is 255)."""
    r, g, b = c >> 11, (c >> 5) & 63, c & 31
    return np.array([r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2])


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
        # (PIL rounds the thirds its own way: 1 apart at most.)
        check_with_pil(name, m["dds/%s-colour.dds" % name], pixels, tolerance=1)
    m["dds/dxt5-cut.dds"] = m["dds/dxt5-colour.dds"][:128 + 40]

    # DXT1 in both modes: colour0 > colour1 (four opaque colours) and colour0 <= colour1 (three
    # and a transparent black at index 3), as cut-out textures hold their holes.
    pixels = np.zeros((4, 8, 4), np.uint8)
    data = bytearray()
    for b, (c0, c1) in enumerate([(0xF800, 0x001F), (0x001F, 0xF800)]):
        e0, e1 = expand565(c0), expand565(c1)
        if c0 > c1:
            palette = [e0, e1, (2 * e0 + e1 + 1) // 3, (e0 + 2 * e1 + 1) // 3]
            alphas = [255] * 4
        else:
            palette = [e0, e1, (e0 + e1 + 1) // 2, np.zeros(3, int)]
            alphas = [255, 255, 255, 0]
        indices = [(k * 3 + b) % 4 for k in range(16)]
        data += struct.pack("<HHI", c0, c1, sum(i << (2 * k) for k, i in enumerate(indices)))
        for k, i in enumerate(indices):
            pixels[k // 4, b * 4 + k % 4] = list(palette[i]) + [alphas[i]]
    m["dds/dxt1-punchthrough.dds"] = dds_header(8, 4, b"DXT1") + bytes(data)
    m["dds/dxt1-punchthrough.dds.rgba"] = rgba_member(pixels)
    check_with_pil("dxt1-punchthrough", m["dds/dxt1-punchthrough.dds"], pixels, tolerance=1)

    # Uncompressed legacy layouts that have no DXGI format, as ImageMagick writes an opaque
    # picture (24-bit B, G, R in rows without padding, a pitch and one mip level) and as other
    # converters write R, G, B and an unused byte.
    rgb = pattern(5, 3, 16)
    for name, bits, masks, stored in (
            ("rgb24", 24, (0xFF0000, 0xFF00, 0xFF), rgb[:, :, ::-1]),
            ("xbgr32", 32, (0xFF, 0xFF00, 0xFF0000), np.dstack([rgb, pattern(5, 3, 17, 1)]))):
        header = bytearray(128)
        header[0:4] = b"DDS "
        struct.pack_into("<IIIIII", header, 4, 124, 0x100F, 3, 5, 5 * bits // 8, 0)
        struct.pack_into("<I", header, 28, 1)
        struct.pack_into("<IIIIIIII", header, 76, 32, 0x40, 0, bits, masks[0], masks[1], masks[2], 0)
        struct.pack_into("<I", header, 108, 0x1000)
        m["dds/%s-legacy.dds" % name] = bytes(header) + stored.astype(np.uint8).tobytes()
        m["dds/%s-legacy.dds.rgba" % name] = rgba_member(opaque(rgb))
        if bits == 24:
            # (PIL 9.4 reads 32-bit RGB without an alpha flag as 3-byte pixels: it checks 24 only.)
            check_with_pil(name, m["dds/%s-legacy.dds" % name], opaque(rgb))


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

    # 12 rows in three strips, the second pointing past the end of the file: refused.
    rgb = pattern(5, 12, 15)
    strips = [rgb[y:y + 4].tobytes() for y in range(0, 12, 4)]
    good = tiff(5, 12, 3, 2, 1, strips, 4)
    broken = tiff(5, 12, 3, 2, 1, strips, 4, offsets=[8, 1 << 20, 8 + 2 * len(strips[0])])
    assert len(broken) == len(good)
    m["tiff/broken-strip.tif"] = broken
    check_with_pil("strips", good, opaque(rgb))

    # 8192 x 8192 uncompressed RGB with no pixel data at all.
    m["tiff/header-only.tif"] = tiff(8192, 8192, 3, 2, 1, [b""], 8192)


# ---------------------------------------------------------------- BMP and TGA as other programs write them
# (1-, 2- and 4-bit palettes, 16 bits, colour masks, V4 and V5 headers, run-length BMPs, headers
# with fields other readers ignore; right-origin, colour-mapped, grey and 16-bit TGAs, and the
# kinds the decoders still refuse). Expected pixels come from the pictures the files were made
# of, never from decoding them.

def check_if_pil_reads(name, data, expected, tolerance=0):
    """The PIL check where PIL reads the layout at all."""
    try:
        got = pil_rgba(data)
    except Exception:
        return
    assert got.shape == expected.shape, name
    assert np.abs(got.astype(int) - expected.astype(int)).max() <= tolerance, name


def bmp_file(width, height, bits, pixels, info_size=40, compression=0, masks=(), palette=b"", colors_used=0,
             planes=1, size_image=None, density=(2835, 2835), top_down=False, mask_words=b""):
    """A BMP of any info header size; masks go into headers of 52 bytes and more, mask_words
    after a 40-byte one."""
    info = struct.pack("<IiiHHIIiiII", info_size, width, -height if top_down else height, planes, bits, compression,
                       len(pixels) if size_image is None else size_image, density[0], density[1], colors_used, 0)
    if info_size > 40:
        words = list(masks) + [0] * (4 - len(masks))
        info += struct.pack("<IIII", *words)[:info_size - 40]
    if info_size > 56:
        # LCS_sRGB, then end points, gammas (and the V5 fields) left zero.
        info += b"BGRs" + bytes(info_size - 60)
    offset = 14 + len(info) + len(mask_words) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + mask_words + palette + pixels


def bmp_palette(colours):
    return b"".join(bytes([int(c[2]), int(c[1]), int(c[0]), 0]) for c in colours)


def packed_rows(indices, bits, top_down=False):
    rows = []
    for row in indices:
        value, count = 0, 0
        out = bytearray()
        for i in row:
            value = (value << bits) | int(i)
            count += bits
            if count == 8:
                out.append(value)
                value, count = 0, 0
        if count:
            out.append(value << (8 - count))
        rows.append(padded(bytes(out)))
    return b"".join(rows if top_down else reversed(rows))


def word_rows(words, size, top_down=False):
    fmt = "<%d%s" % (words.shape[1], "H" if size == 2 else "I")
    rows = [padded(struct.pack(fmt, *[int(v) for v in row])) for row in words]
    return b"".join(rows if top_down else reversed(rows))


def scaled(values, bits):
    """n-bit channel values to 0..255, rounded."""
    top = (1 << bits) - 1
    return ((values.astype(np.int64) * 255 + top // 2) // top).astype(np.uint8)


def rle_row_commands(row, start, end, four):
    """Commands for row[start:end]: runs of one index (RLE8) or of two alternating nibbles
    (RLE4) where they repeat, the rest in absolute runs of 3 and more."""
    out = bytearray()
    i = start

    def run_at(i):
        n = 1
        while i + n < end and n < 255 and row[i + n] == row[i + (n % 2 if four else 0)]:
            n += 1
        return n

    while i < end:
        n = run_at(i)
        if n >= 3 or end - i < 3:
            value = (row[i] << 4 | (row[i + 1] if n > 1 else 0)) if four else row[i]
            out += bytes([n, value])
            i += n
            continue
        j = i
        while j < end and j - i < 255 and (run_at(j) < 3 or end - j < 3):
            j += 1
        if j - i < 3:
            j = min(end, i + 3)
        values = row[i:j]
        if four:
            nibbles = list(values) + [0] * (len(values) % 2)
            data = bytes(nibbles[k] << 4 | nibbles[k + 1] for k in range(0, len(nibbles), 2))
        else:
            data = bytes(values)
        out += bytes([0, j - i]) + data + b"\0" * (len(data) % 2)
        i = j
    return bytes(out)


def rle_bmp(indices, four, holes):
    """Run-length data for the rows of indices (file order, bottom row first) and the pixels
    left undefined. holes: 'delta' skips pixels 6..9 of row 2, 'eol' ends row 4 after 12 pixels,
    'jump' leaves row 5 after 15 pixels by a delta of (2, 1), 'eob' ends the bitmap after row 7;
    without holes every pixel is given."""
    h, w = indices.shape
    defined = np.ones((h, w), bool)
    out = bytearray()
    y = 0
    x = 0
    while y < h:
        row = [int(v) for v in indices[y]]
        if holes and y == 2:
            out += rle_row_commands(row, 0, 6, four) + bytes([0, 2, 4, 0]) + rle_row_commands(row, 10, w, four)
            defined[y, 6:10] = False
        elif holes and y == 4:
            out += rle_row_commands(row, 0, 12, four)
            defined[y, 12:] = False
        elif holes and y == 5:
            out += rle_row_commands(row, 0, 15, four) + bytes([0, 2, 2, 1])
            defined[y, 15:] = False
            defined[y + 1, :17] = False
            out += rle_row_commands([int(v) for v in indices[y + 1]], 17, w, four) + b"\0\0"
            y += 2
            continue
        elif holes and y == 8:
            out += b"\0\1"
            defined[y:] = False
            break
        else:
            out += rle_row_commands(row, 0, w, four)
        out += b"\0\0"
        y += 1
    else:
        out += b"\0\1"
    return bytes(out), defined[::-1]


def add_decoded(m, decoded, name, data, expected, tolerance=0, pil=True):
    """A fixture the codec must decode to `expected`, checked against PIL where it reads it."""
    m[name] = data
    m[name + ".rgba"] = rgba_member(expected)
    decoded.append(name)
    if pil:
        check_if_pil_reads(name, data, expected, tolerance)


def other_bmp_fixtures(m, decoded):
    add = functools.partial(add_decoded, m, decoded)
    rng = np.random.default_rng(40)
    # 1-bit (two colours), 2-bit, 4-bit with 12 colours used (top-down), 4-bit grey.
    for name, bits, w, h, count, grey, top_down in (
            ("pal1", 1, 13, 5, 2, False, False), ("pal2", 2, 7, 3, 4, False, False),
            ("pal4", 4, 9, 7, 12, False, True), ("pal4-grey", 4, 11, 6, 16, True, False)):
        colours = (np.repeat(np.arange(count, dtype=np.uint8)[:, None] * 17, 3, axis=1) if grey
                   else rng.integers(0, 256, size=(count, 3), dtype=np.uint8))
        indices = rng.integers(0, count, size=(h, w))
        add("bmp/%s.bmp" % name,
            bmp_file(w, h, bits, packed_rows(indices, bits, top_down), palette=bmp_palette(colours),
                     colors_used=count if count < (1 << bits) else 0, top_down=top_down),
            opaque(colours[indices]))

    # 16 bits: plain (5-5-5, the top bit unused), 5-6-5 masks after a 40-byte header, 4-4-4-4
    # with alpha in a V4 header, 1-5-5-5 with BI_ALPHABITFIELDS.
    w, h = 5, 4
    rgb = rng.integers(0, 32, size=(h, w, 3))
    words = (rng.integers(0, 2, size=(h, w)) << 15) | (rgb[:, :, 0] << 10) | (rgb[:, :, 1] << 5) | rgb[:, :, 2]
    add("bmp/rgb16-555.bmp", bmp_file(w, h, 16, word_rows(words, 2)), opaque(scaled(rgb, 5)), tolerance=1)
    g6 = rng.integers(0, 64, size=(h, w))
    words = (rgb[:, :, 0] << 11) | (g6 << 5) | rgb[:, :, 2]
    add("bmp/rgb16-565.bmp", bmp_file(w, h, 16, word_rows(words, 2), compression=3,
                                      mask_words=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
        opaque(np.dstack([scaled(rgb[:, :, 0], 5), scaled(g6, 6), scaled(rgb[:, :, 2], 5)])), tolerance=1)
    argb = rng.integers(0, 16, size=(h, w, 4))
    words = (argb[:, :, 3] << 12) | (argb[:, :, 0] << 8) | (argb[:, :, 1] << 4) | argb[:, :, 2]
    add("bmp/argb16-v4.bmp", bmp_file(w, h, 16, word_rows(words, 2), info_size=108, compression=3,
                                      masks=(0x0F00, 0x00F0, 0x000F, 0xF000)), (argb * 17).astype(np.uint8))
    alpha = rng.integers(0, 2, size=(h, w))
    words = (alpha << 15) | (rgb[:, :, 0] << 10) | (rgb[:, :, 1] << 5) | rgb[:, :, 2]
    add("bmp/argb16-alphabitfields.bmp",
        bmp_file(w, h, 16, word_rows(words, 2), compression=6,
                 mask_words=struct.pack("<IIII", 0x7C00, 0x03E0, 0x001F, 0x8000)),
        np.dstack([scaled(rgb, 5), (alpha * 255).astype(np.uint8)]))

    # 32 bits: BI_BITFIELDS with an alpha mask in a V5 header (top-down, as paint programs
    # save transparency), masks in another order in a 56-byte header, and BI_RGB in a V5 header
    # whose fourth bytes are not alpha.
    w, h = 6, 5
    rgba = rng.integers(0, 256, size=(h, w, 4), dtype=np.uint8)
    words = (rgba[:, :, 3].astype(np.uint32) << 24) | (rgba[:, :, 0].astype(np.uint32) << 16) | \
            (rgba[:, :, 1].astype(np.uint32) << 8) | rgba[:, :, 2]
    add("bmp/rgba32-v5.bmp", bmp_file(w, h, 32, word_rows(words, 4, True), info_size=124, compression=3,
                                      masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), top_down=True), rgba)
    add("bmp/rgbx32-v5.bmp", bmp_file(w, h, 32, word_rows(words, 4), info_size=124), opaque(rgba[:, :, :3]))
    words = (rgba[:, :, 0].astype(np.uint32) << 24) | (rgba[:, :, 1].astype(np.uint32) << 16) | \
            (rgba[:, :, 2].astype(np.uint32) << 8) | rgba[:, :, 3]
    add("bmp/rgba32-v3.bmp", bmp_file(w, h, 32, word_rows(words, 4), info_size=56, compression=3,
                                      masks=(0xFF000000, 0xFF0000, 0xFF00, 0xFF)), rgba)

    # Fields other readers ignore: 3 planes, no image size, negative density; a 4-bit file with 0
    # planes, a wrong image size and a wrong count of important colours; a 16-bit one with 2
    # planes and an image size of the rows without their padding.
    rgb = rng.integers(0, 256, size=(4, 3, 3), dtype=np.uint8)
    rows = b"".join(padded(rgb[y][:, ::-1].tobytes()) for y in reversed(range(4)))
    add("bmp/odd-header-24.bmp", bmp_file(3, 4, 24, rows, planes=3, size_image=0, density=(-1, 0)), opaque(rgb))
    colours = rng.integers(0, 256, size=(16, 3), dtype=np.uint8)
    indices = rng.integers(0, 16, size=(3, 5))
    odd = bytearray(bmp_file(5, 3, 4, packed_rows(indices, 4), palette=bmp_palette(colours), planes=0,
                             size_image=12345, density=(1, 999999)))
    struct.pack_into("<I", odd, 50, 300)
    add("bmp/odd-header-4.bmp", bytes(odd), opaque(colours[indices]))
    rgb = rng.integers(0, 32, size=(2, 3, 3))
    words = (rgb[:, :, 0] << 10) | (rgb[:, :, 1] << 5) | rgb[:, :, 2]
    add("bmp/odd-header-16.bmp", bmp_file(3, 2, 16, word_rows(words, 2), planes=2, size_image=12, density=(0, -5)),
        opaque(scaled(rgb, 5)), tolerance=1)

    # Run-length: every pixel given, and with deltas, an early end of line and of bitmap (the
    # pixels left out are transparent black).
    w, h = 20, 9
    for bits, compression in ((8, 1), (4, 2)):
        count = 1 << bits
        colours = rng.integers(0, 256, size=(count, 3), dtype=np.uint8)
        flat = []
        while len(flat) < w * h:
            if rng.random() < 0.5:
                a, b = rng.integers(0, count, size=2)
                flat += [a, b if bits == 4 and rng.random() < 0.5 else a] * int(rng.integers(1, 6))
            else:
                flat += list(rng.integers(0, count, size=int(rng.integers(1, 9))))
        indices = np.array(flat[:w * h]).reshape(h, w)
        file_rows = indices[::-1]
        name = "rle%d" % bits
        data, _ = rle_bmp(file_rows, bits == 4, False)
        # (PIL 9.4 reads one nibble short of an odd absolute run in RLE4: it checks RLE8 only.)
        add("bmp/%s.bmp" % name, bmp_file(w, h, bits, data, compression=compression, palette=bmp_palette(colours)),
            opaque(colours[indices]), pil=bits == 8)
        data, defined = rle_bmp(file_rows, bits == 4, True)
        expected = np.where(defined[:, :, None], opaque(colours[indices]), 0).astype(np.uint8)
        m["bmp/%s-holes.bmp" % name] = bmp_file(w, h, bits, data, compression=compression,
                                                palette=bmp_palette(colours))
        m["bmp/%s-holes.bmp.rgba" % name] = rgba_member(expected)
        decoded.append("bmp/%s-holes.bmp" % name)
        # The data cut before its end-of-bitmap.
        m["bmp/%s-cut.bmp" % name] = m["bmp/%s-holes.bmp" % name][:-len(data) // 2]

    # OS/2: a 12-byte header with a palette of 3-byte entries (all 256, and 5 of 16 that fit
    # before the pixels), and OS/2 2.x headers of 64 and 16 bytes.
    def os2_core(width, height, bits, colours, indices):
        core = struct.pack("<IHHHH", 12, width, height, 1, bits) + b"".join(bytes(c[::-1]) for c in colours)
        offset = 14 + len(core)
        core += packed_rows(indices, bits)
        return b"BM" + struct.pack("<IHHI", 14 + len(core), 0, 0, offset) + core

    colours = rng.integers(0, 256, size=(256, 3), dtype=np.uint8)
    indices = rng.integers(0, 256, size=(4, 7))
    add("bmp/os2-pal8.bmp", os2_core(7, 4, 8, colours, indices), opaque(colours[indices]))
    indices = rng.integers(0, 5, size=(3, 9))
    add("bmp/os2-pal4-short.bmp", os2_core(9, 3, 4, colours[:5], indices), opaque(colours[indices]))
    colours = rng.integers(0, 256, size=(16, 3), dtype=np.uint8)
    indices = rng.integers(0, 16, size=(5, 6))
    add("bmp/os2v2-pal4.bmp", bmp_file(6, 5, 4, packed_rows(indices, 4), info_size=64, palette=bmp_palette(colours)),
        opaque(colours[indices]))
    indices = rng.integers(0, 16, size=(2, 3))
    short = struct.pack("<IiiHH", 16, 3, 2, 1, 8) + bmp_palette(list(colours) + [(0, 0, 0)] * 240)
    offset = 14 + len(short)
    short += packed_rows(indices, 8)
    add("bmp/os2v2-16.bmp", b"BM" + struct.pack("<IHHI", 14 + len(short), 0, 0, offset) + short,
        opaque(colours[indices]))

    # Still refused: an embedded PNG, OS/2 Huffman and RLE24 coding, 64 bits, masks with gaps.
    m["bmp/png-inside.bmp"] = bmp_file(2, 2, 0, b"\x89PNG\r\n\x1a\n" + bytes(40), compression=5)
    m["bmp/os2-huffman.bmp"] = bmp_file(16, 2, 1, bytes(64), info_size=64, compression=3,
                                        palette=bmp_palette([(0, 0, 0), (255, 255, 255)]))
    m["bmp/os2-rle24.bmp"] = bmp_file(2, 2, 24, bytes(64), info_size=64, compression=4)
    m["bmp/rgba64.bmp"] = bmp_file(2, 2, 64, bytes(32))
    m["bmp/mask-gaps.bmp"] = bmp_file(2, 2, 16, bytes(8), compression=3,
                                      mask_words=struct.pack("<III", 0xF00F, 0x07E0, 0x0010))

    # OS/2 1.x with no room for one palette entry before the pixels: bfOffBits right after the
    # header (8 bits, 40 bytes in all), and 2 bytes after it (1 bit).
    for name, bits, gap, rows in (("os2-pal8-no-palette", 8, 0, 2), ("os2-pal1-gap2", 1, 2, 4)):
        core = struct.pack("<IHHHH", 12, 2, rows, 1, bits) + b"\x7F" * gap
        offset = 14 + len(core)
        core += bytes(4 * rows)
        m["bmp/%s.bmp" % name] = b"BM" + struct.pack("<IHHI", 14 + len(core), 0, 0, offset) + core
    assert len(m["bmp/os2-pal8-no-palette.bmp"]) == 34


def other_tga_fixtures(m, decoded):
    add = functools.partial(add_decoded, m, decoded)
    def header(kind, width, height, depth, descriptor, id_field=b"", cmap=(0, 0, 0)):
        first, length, entry_bits = cmap
        return struct.pack("<BBBHHBHHHHBB", len(id_field), 1 if length else 0, kind, first, length, entry_bits, 0,
                           0, width, height, depth, descriptor) + id_field

    def stored(pixels, top, right):
        """The pixels (h, w, channels) in file order: rows from the top or the bottom, each from
        the right or the left."""
        rows = pixels if top else pixels[::-1]
        return [bytes(p) for row in rows for p in (row[::-1] if right else row)]

    rng = np.random.default_rng(41)
    # Right-origin run-length 32 bits: top-right and bottom-right (8 alpha bits).
    w, h = 23, 11
    rgba = runs_picture(w, h, 4, 42)
    bgra = rgba[:, :, [2, 1, 0, 3]]
    for name, descriptor in (("top-right", 0x38), ("bottom-right", 0x18)):
        add("tga/rle32-%s.tga" % name,
            header(10, w, h, 32, descriptor) + rle_packets(stored(bgra, descriptor & 0x20, True), w), rgba)
    # Uncompressed 24 bits from the top right.
    rgb = pattern(5, 3, 43)
    add("tga/rgb24-top-right.tga", header(2, 5, 3, 24, 0x30) + b"".join(stored(rgb[:, :, ::-1], True, True)),
        opaque(rgb))

    # Colour-mapped: 8-bit indices into 200 entries of 24 bits (with an ID field); run-length
    # into 40 entries of 16 bits; into 6 entries of 32 bits that start at index 2.
    w, h = 9, 6
    colours = rng.integers(0, 256, size=(200, 3), dtype=np.uint8)
    indices = rng.integers(0, 200, size=(h, w)).astype(np.uint8)
    add("tga/mapped8.tga",
        header(1, w, h, 8, 0x00, b"zz", (0, 200, 24)) + colours[:, ::-1].tobytes() +
        b"".join(stored(indices[:, :, None], False, False)), opaque(colours[indices]))
    five = rng.integers(0, 32, size=(40, 3))
    entries = b"".join(struct.pack("<H", int(c[0]) << 10 | int(c[1]) << 5 | int(c[2])) for c in five)
    indices = runs_picture(w, h, 1, 44)[:, :, 0] % 40
    add("tga/mapped8-rle.tga",
        header(9, w, h, 8, 0x20, b"", (0, 40, 16)) + entries + rle_packets(stored(indices[:, :, None], True, False), w),
        opaque(scaled(five, 5)[indices]), tolerance=1)
    colours = rng.integers(0, 256, size=(6, 4), dtype=np.uint8)
    indices = rng.integers(0, 6, size=(h, w)).astype(np.uint8)
    add("tga/mapped8-rgba-from-2.tga",
        header(1, w, h, 8, 0x28, b"", (2, 6, 32)) + colours[:, [2, 1, 0, 3]].tobytes() +
        b"".join(stored((indices + 2)[:, :, None], True, False)), colours[indices])

    # Grey: 8 bits bottom-up; run-length 16 bits (grey and alpha) top-down.
    grey = pattern(7, 4, 45, 1)
    add("tga/grey8.tga", header(3, 7, 4, 8, 0x00) + b"".join(stored(grey, False, False)),
        opaque(np.repeat(grey, 3, axis=2)))
    ga = runs_picture(7, 4, 2, 46)
    add("tga/grey16-rle.tga", header(11, 7, 4, 16, 0x28) + rle_packets(stored(ga, True, False), 7),
        np.dstack([np.repeat(ga[:, :, :1], 3, axis=2), ga[:, :, 1:]]))

    # True colour of 16 bits with one attribute bit as alpha (PIL 9.4 reads these without alpha).
    rgb5 = rng.integers(0, 32, size=(3, 4, 3))
    alpha = rng.integers(0, 2, size=(3, 4))
    words = (alpha << 15) | (rgb5[:, :, 0] << 10) | (rgb5[:, :, 1] << 5) | rgb5[:, :, 2]
    add("tga/argb16.tga", header(2, 4, 3, 16, 0x21) + b"".join(struct.pack("<H", int(v)) for v in words.flatten()),
        np.dstack([scaled(rgb5, 5), (alpha * 255).astype(np.uint8)]), pil=False)

    # The attribute bit of 15- and 16-bit colours is alpha only where the file says so: never
    # for 15 bits (pixels or map entries, whatever the descriptor counts); for 16 bits when the
    # extension area gives attributes type 3 or 4, not when it gives 2 ("undefined"), and, in a
    # file without one, when the descriptor counts a bit and some pixel has it set.
    def with_extension(data, attributes):
        extension = struct.pack("<H", 495) + bytes(492) + bytes([attributes])
        return data + extension + struct.pack("<II", len(data), 0) + b"TRUEVISION-XFILE.\0"

    rgb5 = rng.integers(0, 32, size=(3, 4, 3))
    alpha = rng.integers(0, 2, size=(3, 4))
    alpha[0, 0], alpha[0, 1] = 0, 1
    words = (alpha << 15) | (rgb5[:, :, 0] << 10) | (rgb5[:, :, 1] << 5) | rgb5[:, :, 2]
    stored16 = b"".join(struct.pack("<H", int(v)) for v in words.flatten())
    with_alpha = np.dstack([scaled(rgb5, 5), (alpha * 255).astype(np.uint8)])
    add("tga/rgb15-attribute-bit.tga", header(2, 4, 3, 15, 0x21) + stored16, opaque(scaled(rgb5, 5)), pil=False)
    add("tga/argb16-extension-undefined.tga", with_extension(header(2, 4, 3, 16, 0x21) + stored16, 2),
        opaque(scaled(rgb5, 5)), pil=False)
    add("tga/argb16-extension-alpha.tga", with_extension(header(2, 4, 3, 16, 0x21) + stored16, 3), with_alpha,
        pil=False)
    clear = words & 0x7FFF
    add("tga/argb16-no-bit-set.tga",
        header(2, 4, 3, 16, 0x21) + b"".join(struct.pack("<H", int(v)) for v in clear.flatten()),
        opaque(scaled(rgb5, 5)), pil=False)
    five = rng.integers(0, 32, size=(8, 3))
    entries = b"".join(struct.pack("<H", (k % 2) << 15 | int(c[0]) << 10 | int(c[1]) << 5 | int(c[2]))
                       for k, c in enumerate(five))
    indices = rng.integers(0, 8, size=(3, 4)).astype(np.uint8)
    add("tga/mapped-entries15-attribute-bit.tga",
        header(1, 4, 3, 8, 0x21, b"", (0, 8, 15)) + entries + b"".join(stored(indices[:, :, None], True, False)),
        opaque(scaled(five, 5)[indices]), pil=False)

    # Still refused: colour-mapped without a map, and Huffman-coded (type 32).
    m["tga/mapped-without-map.tga"] = header(1, 2, 2, 8, 0x20) + bytes(4)
    m["tga/huffman.tga"] = header(32, 2, 2, 8, 0x20, b"", (0, 2, 24)) + bytes(16)


def other_program_fixtures(m):
    decoded = []
    other_bmp_fixtures(m, decoded)
    other_tga_fixtures(m, decoded)
    # The names of the files that must decode, one a line, for the test to walk.
    m["other-programs.txt"] = "\n".join(decoded).encode() + b"\n"


def make_fixtures(out):
    m = {}
    bmp_fixtures(m)
    tga_fixtures(m)
    ppm_fixtures(m)
    dds_fixtures(m)
    tiff_fixtures(m)
    other_program_fixtures(m)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "raster-fixtures.zrc"), "wb") as f:
        f.write(PACKER["build_archive"](sorted(m.items())))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make_fixtures(sys.argv[1])
