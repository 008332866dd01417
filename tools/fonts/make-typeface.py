#!/usr/bin/env python3
"""Makes one of the engine's built-in typefaces: a TrueType file of the given family name packed
alone into a ZIP archive.

    make-typeface.py [--cache <folder>] <source font> <family name> <stem> <output .zip>

The source is a TrueType or OpenType (CFF) font from Debian's font packages; CFF outlines are
converted to quadratic TrueType outlines. Every family, style, full and PostScript name record is
replaced, so that the face is known under <family name> alone, and the archive holds one member,
<stem>.ttf. The output does not depend on the time of the build.

Making one takes up to 40 s, so with --cache the archive is kept in <folder> as
<stem>-<recipe hash>.zip and later builds (in any build folder) copy it from there. The hash
covers this script, the source font's contents, the family name and stem, and the versions of
fontTools and zlib that write the file. A folder that cannot be written only costs the reuse."""
import hashlib
import io
import logging
import os
import re
import shutil
import sys
import zipfile
import zlib

import fontTools

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# The largest distance, in font units, between a cubic curve and its quadratic replacement.
MAX_CURVE_ERROR = 1.0

# Name records rewritten here: family, subfamily, unique id, full name, PostScript name,
# typographic family and subfamily, WWS family and subfamily.
REPLACED_NAME_IDS = (1, 2, 3, 4, 6, 16, 17, 21, 22)


def quadratic_outlines(font):
    """The font's CFF glyphs as TrueType glyphs, by glyph name."""
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_CURVE_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()
    return glyphs


def convert_cff_to_truetype(font):
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_outlines(font)
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)
    # TrueType places outlines by their left side bearing, which must equal each glyph's xMin.
    hmtx = font["hmtx"]
    for name in order:
        glyph = glyf[name]
        advance, _ = hmtx[name]
        hmtx[name] = (advance, getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\x00\x01\x00\x00"


def rename(font, family, stem):
    name = font["name"]
    name.names = [record for record in name.names if record.nameID not in REPLACED_NAME_IDS]
    postscript = "".join(c for c in stem.title() if c.isalnum() or c == "-")
    records = {1: family, 2: "Regular", 3: postscript + ";Zarnet", 4: family, 6: postscript}
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        font["CFF "].cff.fontNames = [postscript]


def make(source, family, stem, output):
    font = TTFont(source, recalcTimestamp=False)
    rename(font, family, stem)
    if "CFF " in font:
        convert_cff_to_truetype(font)
    data = io.BytesIO()
    font.save(data, reorderTables=True)
    info = zipfile.ZipInfo(stem + ".ttf", date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    temporary = output + ".tmp"
    with zipfile.ZipFile(temporary, "w") as archive:
        archive.writestr(info, data.getvalue(), compresslevel=9)
    os.replace(temporary, output)


# Cached archives kept per stem: the one just used and a few older recipes (other branches).
KEPT_PER_STEM = 3


def recipe_hash(source, family, stem):
    digest = hashlib.sha256()
    for part in (open(os.path.abspath(__file__), "rb").read(), open(source, "rb").read(),
                 family.encode(), stem.encode(), fontTools.version.encode(),
                 zlib.ZLIB_RUNTIME_VERSION.encode()):
        digest.update(hashlib.sha256(part).digest())
    return digest.hexdigest()[:12]


def holds_typeface(path, stem):
    """The file is a whole archive of <stem>.ttf (an interrupted copy is not)."""
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.namelist() == [stem + ".ttf"] and archive.testzip() is None
    except (OSError, zipfile.BadZipFile):
        return False


def copy_atomically(source, destination):
    temporary = "%s.%d.tmp" % (destination, os.getpid())
    try:
        shutil.copyfile(source, temporary)
        os.replace(temporary, destination)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def store(cache, cached, stem, output):
    """Puts the made archive into the cache and drops the oldest other recipes of the stem."""
    try:
        os.makedirs(cache, exist_ok=True)
        copy_atomically(output, cached)
        pattern = re.compile(re.escape(stem) + r"-[0-9a-f]{12}\.zip")
        others = [os.path.join(cache, name) for name in os.listdir(cache) if pattern.fullmatch(name)]
        others.sort(key=os.path.getmtime, reverse=True)
        for old in [path for path in others if path != cached][KEPT_PER_STEM - 1:]:
            os.remove(old)
    except OSError as error:
        print(f"make-typeface: {stem} not cached in {cache}: {error}", file=sys.stderr)


def main(source, family, stem, output, cache=None):
    # fontTools remarks on old timestamps of the sources; nothing to act on.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    if not os.path.isfile(source):
        sys.exit(f"make-typeface: {source} is missing (tools/install-packages.sh installs it)")
    if not cache:
        make(source, family, stem, output)
        return
    cached = os.path.join(cache, f"{stem}-{recipe_hash(source, family, stem)}.zip")
    if holds_typeface(cached, stem):
        copy_atomically(cached, output)
        try:
            os.utime(cached)        # the newest is kept longest
        except OSError:
            pass
        print(f"make-typeface: {stem} reused from {cached}")
        return
    make(source, family, stem, output)
    store(cache, cached, stem, output)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    cache_folder = None
    if len(arguments) >= 2 and arguments[0] == "--cache":
        cache_folder, arguments = arguments[1], arguments[2:]
    if len(arguments) != 4:
        sys.exit(__doc__)
    main(*arguments, cache=cache_folder)
