#!/usr/bin/python3
"""Checks a generated asset tree against what the game reads from it.

    /usr/bin/python3 tools/assets/check.py OUT_DIR [--licence-records FILE]

FILE is the build's licence records (engine/foundation/LicenceRecords.cpp in the build folder, made
at configure time from the dependency cache): the staff roll must credit exactly the libraries they
name. Exits 1 and lists every problem found; prints a summary otherwise.
"""
import os
import re
import struct
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True      # keep the source folder clean
sys.path.insert(0, HERE)
import manifest as M        # noqa: E402
import geometry as G        # noqa: E402
import credits as C         # noqa: E402
import pixfont as F         # noqa: E402

problems = []


def fail(member, msg):
    problems.append("%s: %s" % (member, msg))


def path_of(root, member):
    return os.path.join(root, *member.split("/"))


# --------------------------------------------------------------- members --
def list_members(root):
    out = []
    base = os.path.join(root, "Assets")
    for d, _, files in os.walk(base):
        for f in files:
            rel = os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
            out.append(rel)
    return sorted(out)


def sequence_counts(found):
    counts = {}
    for key, (folder, name, _) in M.SEQUENCES.items():
        pat = re.compile(re.escape(folder + name) + r"(\d\d)\.png$")
        ids = sorted(int(m.group(1)) for m in (pat.match(x) for x in found) if m)
        counts[key] = ids
    return counts


def check_members(root):
    found = list_members(root)
    seq = sequence_counts(found)
    for key, ids in seq.items():
        folder, name, _ = M.SEQUENCES[key]
        if not ids:
            fail(folder, "no pictures named %s01.png onward" % name)
        elif ids != list(range(1, len(ids) + 1)):
            fail(folder, "pictures are not numbered 01..%02d without gaps: %s" % (len(ids), ids))
    expected = set(M.fixed_members()) | set(M.sequence_members({k: len(v) for k, v in seq.items()}))
    for m in sorted(expected - set(found)):
        fail(m, "missing")
    for m in sorted(set(found) - expected):
        fail(m, "not a member the game reads")
    lowered = {}
    for m in found:
        low = m.lower()
        if low in lowered:
            fail(m, "same name as %s once lower-cased" % lowered[low])
        lowered[low] = m
        if len(m) > 4096 or "\\" in m:
            fail(m, "name not storable in the archive")
    return found, seq


# -------------------------------------------------------------- pictures --
def load_png(root, member):
    p = path_of(root, member)
    if not os.path.exists(p):
        return None
    with open(p, "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            fail(member, "not a PNG file")
            return None
    im = Image.open(p)
    if im.mode != "RGBA":
        fail(member, "PNG without alpha (mode %s)" % im.mode)
        im = im.convert("RGBA")
    im.load()
    return np.asarray(im)


def frames_nonempty(member, a, fw, fh, frames, drawn_w=None, drawn_h=None):
    h, w = a.shape[:2]
    for (r, c) in frames:
        fwr = fw(r) if callable(fw) else fw
        x, y = c * fwr, r * fh
        if x + fwr > w or y + fh > h:
            fail(member, "frame (row %d, column %d) lies outside the %dx%d sheet" % (r, c, w, h))
            continue
        cell = a[y:y + fh, x:x + fwr, 3]
        dw = fwr - fwr % 2
        dh = fh - fh % 2
        if not cell[:dh, :dw].any():
            fail(member, "frame (row %d, column %d) is empty" % (r, c))
        if cell[dh:, :].any() or cell[:, dw:].any():
            fail(member, "frame (row %d, column %d) has pixels in its last row or column, "
                         "which are never drawn" % (r, c))


def check_pictures(root, seq):
    info = {}
    for m in M.PICTURES:
        a = load_png(root, m)
        if a is None:
            continue
        info[m] = a
    a = info.get("Assets/furniture a1.png")
    if a is not None:
        need_w = max((c + 1) * M.FURNITURE_ROW_WIDTH[r] for r, c in M.FURNITURE_FRAMES)
        if a.shape[1] < need_w or a.shape[0] < 10 * 73:
            fail("Assets/furniture a1.png", "sheet %dx%d is smaller than the %dx%d its frames need"
                 % (a.shape[1], a.shape[0], need_w, 730))
        frames_nonempty("Assets/furniture a1.png", a, lambda r: M.FURNITURE_ROW_WIDTH[r], 73,
                        M.FURNITURE_FRAMES)
    a = info.get("Assets/character1.png")
    if a is not None:
        fw, fh = M.CHARACTER_FRAME
        cols, rows = M.CHARACTER_GRID
        if a.shape[1] < cols * fw or a.shape[0] < rows * fh:
            fail("Assets/character1.png", "sheet %dx%d smaller than %dx%d" % (a.shape[1], a.shape[0],
                                                                            cols * fw, rows * fh))
        frames_nonempty("Assets/character1.png", a, fw, fh, [(r, c) for r in range(rows) for c in range(cols)])
        # the feet stand on the frame's middle row (the floor point is the frame centre)
        for r in range(rows):
            cell = a[r * fh:(r + 1) * fh, 0:fw, 3]
            ys = np.nonzero(cell.any(axis=1))[0]
            if len(ys) and not 34 <= ys[-1] <= 37:
                fail("Assets/character1.png", "row %d: the feet end on pixel row %d, not at the "
                                              "frame's middle (35-36)" % (r, ys[-1]))
    a = info.get("Assets/neighbor/0315rinjin1.png")
    if a is not None:
        fw, fh = M.NEIGHBOR_FRAME
        if a.shape[1] < 6 * fw or a.shape[0] < 5 * fh:
            fail("Assets/neighbor/0315rinjin1.png", "sheet %dx%d smaller than %dx%d"
                 % (a.shape[1], a.shape[0], 6 * fw, 5 * fh))
        frames_nonempty("Assets/neighbor/0315rinjin1.png", a, fw, fh, M.NEIGHBOR_FRAMES)
    a = info.get("Assets/room.png")
    if a is not None:
        check_room(a)
    a = info.get("Assets/calendar.png")
    if a is not None and (a.shape[1] > M.LOGICAL[0] or a.shape[0] > M.LOGICAL[1]):
        fail("Assets/calendar.png", "larger than the logical screen (it is shown at the window scale)")
    a = info.get("Assets/stuffed_roll.png")
    if a is not None:
        if a.shape[1] > M.LOGICAL[0]:
            fail("Assets/stuffed_roll.png", "wider than the logical screen")
        if a[:M.LOGICAL[1] // 2, :, 3].any():
            fail("Assets/stuffed_roll.png", "its top half screen is not clear (the roll starts "
                                            "with its top at the top of the screen)")
    # sequences: one size per sequence; the frame overlay covers them with a clear middle
    sizes = {}
    for key, ids in seq.items():
        folder, name, _ = M.SEQUENCES[key]
        for i in ids:
            m = "%s%s%02d.png" % (folder, name, i)
            a = load_png(root, m)
            if a is None:
                continue
            sizes.setdefault(key, set()).add((a.shape[1], a.shape[0]))
            if not a[:, :, 3].all():
                fail(m, "has transparent pixels (a sequence picture is drawn over the room)")
        if len(sizes.get(key, ())) > 1:
            fail(folder, "pictures of different sizes: %s" % sorted(sizes[key]))
    w = info.get("Assets/trueend/waku.png")
    if w is not None:
        for key, s in sizes.items():
            for (pw, ph) in s:
                H, W = w.shape[:2]
                if W < pw or H < ph:
                    fail("Assets/trueend/waku.png", "smaller than the %s pictures" % key)
                    continue
                x0, y0 = (W - pw) // 2, (H - ph) // 2
                inner = w[y0 + 2:y0 + ph - 2, x0 + 2:x0 + pw - 2, 3]
                if (inner > 40).any():
                    fail("Assets/trueend/waku.png", "covers the middle of the %s pictures" % key)
    return sizes


def check_room(a):
    """The floor in room.png must lie under the grid's cells at both window scales."""
    member = "Assets/room.png"
    if a.shape[1] != G.ROOM_W or a.shape[0] != G.ROOM_H:
        fail(member, "is %dx%d, the layout is computed for %dx%d" % (a.shape[1], a.shape[0],
                                                                    G.ROOM_W, G.ROOM_H))
        return
    floor_cols = {}
    for scr in (G.S3, G.S2):
        for x in range(G.N):
            for y in range(G.N):
                rx, ry = scr.to_room(*scr.cell_to_screen_f(x, y))
                px = tuple(a[int(ry), int(rx)])
                if px[3] != 255:
                    fail(member, "cell (%d, %d) at scale %d is not over the floor" % (x, y, scr.s))
                floor_cols[px] = floor_cols.get(px, 0) + 1
        # just outside the two front edges there is nothing
        for k in range(G.N):
            for (x, y) in ((G.N - 0.5 + 0.45, k), (k, G.N - 0.5 + 0.45)):
                rx, ry = scr.to_room(*scr.cell_to_screen_f(x, y))
                ry += 1.0
                if 0 <= int(ry) < a.shape[0] and a[int(ry), int(rx), 3] != 0:
                    fail(member, "floor reaches past the grid's front edge near (%g, %g) at scale %d"
                         % (x, y, scr.s))
    # the cell borders are drawn: between two cell centres the colour changes
    scr = G.S3
    hits = tests = 0
    for x in range(G.N - 1):
        for y in range(G.N):
            c0 = scr.to_room(*scr.cell_to_screen_f(x, y))
            edge = scr.to_room(*scr.cell_to_screen_f(x + 0.5, y))
            tests += 1
            if tuple(a[int(edge[1]), int(edge[0])]) != tuple(a[int(c0[1]), int(c0[0])]):
                hits += 1
    if hits < tests * 0.8:
        fail(member, "the floor shows no grid lines on the cell borders (%d of %d)" % (hits, tests))


# ------------------------------------------------------------ staff roll --
ROLL = "Assets/stuffed_roll.png"
RECORD_LINE = re.compile(r'^\s*\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)",\s*$')


def licence_record_names(path):
    """The library names of the licence records the executable is built with, in their order."""
    try:
        text = open(path, encoding="utf-8").read()
    except OSError as e:
        fail(ROLL, "cannot read the licence records %s: %s" % (path, e))
        return None
    if "LicenceRecords[]" not in text:
        fail(ROLL, "%s holds no licence records table" % path)
        return None
    return [m.group(1) for m in map(RECORD_LINE.match, text.splitlines()) if m]


def roll_section(layout, head):
    """The name lines of the roll under the given heading, up to the next heading."""
    names, inside = [], False
    for kind, text, _ in layout:
        if kind == "head":
            inside = text == head
        elif inside and kind == "name":
            names.append(text)
    return names


def check_roll_layout(layout):
    """Credit lines never overlap and all lie on the picture."""
    import pictures_ui as U
    heights = {"title": 2 * F.HEIGHT + 1, "head": F.HEIGHT, "name": F.HEIGHT, "small": F.HEIGHT,
               "moon": 16}           # rows of ink (the title has a shadow)
    for (kind, text, y), (_, text2, y2) in zip(layout, layout[1:]):
        if y + heights[kind] > y2:
            fail(ROLL, "the line %r runs into the line %r below it" % (text, text2))
    if layout and layout[-1][2] + F.HEIGHT > U.ROLL_H:
        fail(ROLL, "the last credit line lies below the picture")
    for kind, text, _ in layout:
        if text and F.text_width(text) * (2 if kind == "title" else 1) > U.ROLL_W:
            fail(ROLL, "the line %r is wider than the roll" % text)


def check_credits(records_path):
    """The roll credits exactly the libraries the licence records name (the licence page of the log
    is written from the same records), and every typeface the engine carries."""
    import pictures_ui as U
    layout = U.roll_layout()
    check_roll_layout(layout)
    shown_to_record = {shown: record for record, shown in C.LIBRARIES}
    credited = roll_section(layout, C.LIBRARIES_HEAD)
    if not credited:
        fail(ROLL, "has no %r section" % C.LIBRARIES_HEAD)
    for shown in sorted(set(x for x in credited if credited.count(x) > 1)):
        fail(ROLL, "credits %r more than once" % shown)
    typefaces = roll_section(layout, C.TYPEFACES_HEAD)
    for shown, package in C.TYPEFACES:
        if shown not in typefaces:
            fail(ROLL, "does not credit the typeface %r (%s), which the engine carries" % (shown, package))
    if records_path is None:
        return None
    records = licence_record_names(records_path)
    if records is None:
        return None
    if not records:
        fail(ROLL, "the licence records %s name no library (no dependency cache?)" % records_path)
        return None
    credited_records = set()
    for shown in credited:
        record = shown_to_record.get(shown)
        if record is None or record not in records:
            fail(ROLL, "credits %r, which the program does not carry (no licence record of that "
                       "name in %s)" % (shown, records_path))
        else:
            credited_records.add(record)
    for record in records:
        if record not in credited_records:
            listed = [s for r, s in C.LIBRARIES if r == record]
            where = ("its line %r is missing from the roll's layout" % listed[0] if listed
                     else "add it to LIBRARIES in tools/assets/credits.py")
            fail(ROLL, "does not credit the library %r, which the program carries (licence record "
                       "in %s): %s" % (record, records_path, where))
    return len(records)


# ---------------------------------------------------------- delay scripts --
def read_text(root, member):
    p = path_of(root, member)
    if not os.path.exists(p):
        return None
    data = open(p, "rb").read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(member, "no UTF-8 byte-order mark")
    else:
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(member, "not UTF-8: %s" % e)
        return None
    if "\x00" in text:
        fail(member, "holds a NUL character (the reader stops there)")
    if re.search(r"\r(?!\n)", text):
        fail(member, "CR without LF")
    return text.replace("\r", "").split("\n")


def document_lines(lines):
    """Lines as TextDocument::load keeps them (up to the end marker)."""
    out = []
    for ln in lines:
        if ln.startswith("tag:fin"):
            return out, True
        out.append(ln)
    while out and out[-1] == "":
        out.pop()
    return out, False


def wcstol0(s):
    """C wcstol with base 0; returns (value, had_leading_zero_digit)."""
    s = s.lstrip(" \t\n\v\f\r")
    m = re.match(r"([+-]?)(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)", s)
    if not m:
        return 0, False
    sign, num = m.groups()
    if num[:2].lower() == "0x":
        v = int(num, 16)
    elif num.startswith("0"):
        v = int(num, 8)
    else:
        v = int(num)
    return (-v if sign == "-" else v), bool(re.match(r"0\d", num))


def play_script(lines):
    """Follows the player's reading of delay.txt: returns (entries, stops, frames, problems)."""
    doc, _ = document_lines(lines)
    doc = [x for x in doc]
    cursor, stops, frames, issues, ids = 0, 0, 0, [], []
    while cursor < len(doc):
        line = doc[cursor]
        cursor += 1
        if line == "":
            continue
        p = line.find(" ")
        if p == 0:
            v, lz = wcstol0(line)
            issues += ["leading zero in %r" % line] if lz else []
            frames += v if v >= 1 else 1
        elif p < 0:
            frames += 1
            issues.append("line without a space %r shows the picture for one frame" % line)
        else:
            pid, rest = line[:p], line[p + 1:]
            ids.append(pid)
            v, lz = wcstol0(rest)
            if lz:
                issues.append("leading zero in %r (read as octal)" % line)
            if v < 1:
                if rest.startswith("停止"):
                    stops += 1
                    nxt = cursor
                    while nxt < len(doc) and doc[nxt] == "":
                        nxt += 1
                    if nxt < len(doc) and doc[nxt].startswith(" "):
                        v2, lz2 = wcstol0(doc[nxt])
                        if lz2:
                            issues.append("leading zero in %r" % doc[nxt])
                        frames += v2 if v2 >= 1 else 1
                        cursor = nxt + 1
                    else:
                        frames += 1
                else:
                    issues.append("entry %r has no frame count" % line)
                    frames += 1
            else:
                frames += v
    return ids, stops, frames, issues


def check_sequences(root, seq):
    out = {}
    for key, ids in seq.items():
        folder, name, want_stops = M.SEQUENCES[key]
        member = folder + "delay.txt"
        lines = read_text(root, member)
        if lines is None:
            continue
        doc, marked = document_lines(lines)
        if not marked:
            fail(member, "no line beginning with tag:fin")
        used, stops, frames, issues = play_script(lines)
        for i in issues:
            fail(member, i)
        if stops != want_stops:
            fail(member, "%d stop entries; the ending fills exactly %d" % (stops, want_stops))
        names = set("%02d" % i for i in ids)
        for u in sorted(set(used) - names):
            fail(member, "refers to picture %s, which does not exist" % u)
        for n in sorted(names - set(used)):
            fail(member, "picture %s is never shown" % n)
        if used and used[0] != "01":
            fail(member, "does not begin with picture 01")
        out[key] = (len(ids), stops, frames)
    return out


# ------------------------------------------------------------------- texts --
def check_texts(root):
    for m in M.PARAGRAPH_DOCS + [M.TIPS_CONFIG]:
        lines = read_text(root, m)
        if lines is None:
            continue
        doc, marked = document_lines(lines)
        if not marked:
            fail(m, "no line beginning with tag:fin (it is read by paragraphs)")
        if len(doc) > 1000:
            fail(m, "more than 1000 lines")
        if m in M.DIARY_APPENDED and (not doc or doc[0] != ""):
            fail(m, "does not begin with an empty line (it is appended to a page)")
        if m == M.TIPS_CONFIG:
            if len(doc) != 4 or any(x == "" for x in doc):
                fail(m, "needs exactly four non-empty lines before tag:fin")
            else:
                for k in (1, 3):
                    v, _ = wcstol0(doc[k])
                    if not re.fullmatch(r"[1-9][0-9]*", doc[k].strip()):
                        fail(m, "line %d must be a positive integer, is %r" % (k + 1, doc[k]))
            continue
        para = []
        for ln in doc + [""]:
            if ln == "":
                if len(para) > 3:
                    fail(m, "paragraph of %d lines (at most 3): %r" % (len(para), para[0]))
                para = []
            else:
                para.append(ln)
                if len(ln) > 26:
                    fail(m, "line longer than 26 characters: %r" % ln)
        if not any(doc):
            fail(m, "empty")
    for m in M.TIPS:
        lines = read_text(root, m)
        if lines is None:
            continue
        if any(ln.startswith("tag:fin") for ln in lines):
            fail(m, "contains tag:fin (tips are read whole, the marker would show)")
        if not "".join(lines).strip():
            fail(m, "empty")


# ------------------------------------------------------------------ sounds --
MP3_RATES = {0: 44100, 1: 48000, 2: 32000}


def mp3_header(data):
    off = 0
    if data[:3] == b"ID3":
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        off = 10 + size
    elif data[:2] != b"\xff\xfb":
        return None, "does not start with an ID3 tag or FF FB, so it is not recognised as MP3"
    h = data[off:off + 4]
    if len(h) < 4 or h[0] != 0xFF or (h[1] & 0xE0) != 0xE0:
        return None, "no MPEG frame header after the tag"
    version = (h[1] >> 3) & 3
    layer = (h[1] >> 1) & 3
    rate = MP3_RATES.get((h[2] >> 2) & 3)
    if version != 3 or layer != 1:
        return None, "not MPEG-1 Layer III"
    if rate != 44100:
        return None, "sampled at %s Hz, not 44100" % rate
    return {"channels": 1 if (h[3] >> 6) == 3 else 2}, None


class EngineMP3:
    """MP3 decoding as the engine does it, through the same libmpg123 (the host's build of the
    Debian source the engine's DLL is built from) with the same settings: gapless decoding (lame's
    encoder delay and padding are trimmed), a scanning pass for the exact length, then the stream
    fed in 64 KiB pieces into a wave of that length (what is not decoded stays silent)."""
    FLAGS = 0x340               # gapless, seek buffer, fuzzy seeking
    MONO_AND_STEREO = 3
    ENCODING_16 = 0x40
    FEED = 65536
    NEED_MORE, NEW_FORMAT = -10, -11

    def __init__(self):
        import ctypes
        import ctypes.util
        self.c = ctypes
        name = ctypes.util.find_library("mpg123") or "libmpg123.so.0"
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            raise RuntimeError("libmpg123 is needed to decode MP3 as the engine does "
                               "(Debian's libmpg123-0): %s" % e)
        P, L, I, S = ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_size_t
        sig = {
            "mpg123_init": (I, []), "mpg123_new": (P, [ctypes.c_char_p, ctypes.POINTER(I)]),
            "mpg123_delete": (None, [P]), "mpg123_param": (I, [P, I, L, ctypes.c_double]),
            "mpg123_rates": (None, [ctypes.POINTER(ctypes.POINTER(L)), ctypes.POINTER(S)]),
            "mpg123_format": (I, [P, L, I, I]), "mpg123_open": (I, [P, ctypes.c_char_p]),
            "mpg123_scan": (I, [P]), "mpg123_length": (ctypes.c_int64, [P]),
            "mpg123_close": (I, [P]), "mpg123_open_feed": (I, [P]),
            "mpg123_feed": (I, [P, ctypes.c_char_p, S]),
            "mpg123_decode_frame": (I, [P, ctypes.POINTER(ctypes.c_int64),
                                        ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)),
                                        ctypes.POINTER(S)]),
            "mpg123_getformat": (I, [P, ctypes.POINTER(L), ctypes.POINTER(I), ctypes.POINTER(I)]),
        }
        for fn, (res, args) in sig.items():
            f = getattr(lib, fn)
            f.restype, f.argtypes = res, args
        lib.mpg123_init()
        self.lib = lib

    def decode(self, path):
        """(frames x channels array of floats, sampling rate, frames decoded); raises on failure."""
        c, lib = self.c, self.lib
        h = lib.mpg123_new(None, None)
        if not h:
            raise RuntimeError("mpg123_new failed")
        try:
            lib.mpg123_param(h, 14, -1, 0.0)                  # no resync limit
            if lib.mpg123_param(h, 1, self.FLAGS, 0.0) or lib.mpg123_param(h, 15, -1, 0.0):
                raise RuntimeError("mpg123_param failed")
            rates, count = c.POINTER(c.c_long)(), c.c_size_t()
            lib.mpg123_rates(c.byref(rates), c.byref(count))
            for i in range(count.value):
                if lib.mpg123_format(h, rates[i], self.MONO_AND_STEREO, self.ENCODING_16):
                    raise RuntimeError("mpg123_format failed")
            if lib.mpg123_open(h, path.encode()) or lib.mpg123_scan(h):
                raise RuntimeError("the scanning pass failed")
            length = lib.mpg123_length(h)
            lib.mpg123_close(h)
            if length <= 0:
                raise RuntimeError("no length after the scanning pass")
            if lib.mpg123_open_feed(h):
                raise RuntimeError("mpg123_open_feed failed")
            data = open(path, "rb").read()
            chunks = [data[i:i + self.FEED] for i in range(0, len(data), self.FEED)]
            pieces, channels, rate = [], 2, 0
            status, written = -1, 0
            if chunks:
                piece = chunks.pop(0)
                status = lib.mpg123_feed(h, piece, len(piece))
            while True:
                if status == -1:
                    break
                if status == self.NEED_MORE:
                    if not chunks:
                        break
                    piece = chunks.pop(0)
                    status = lib.mpg123_feed(h, piece, len(piece))
                    continue
                if status not in (0, self.NEW_FORMAT):
                    break
                num, audio, size = c.c_int64(), c.POINTER(c.c_ubyte)(), c.c_size_t()
                status = lib.mpg123_decode_frame(h, c.byref(num), c.byref(audio), c.byref(size))
                if status == self.NEW_FORMAT:
                    r, ch, enc = c.c_long(), c.c_int(), c.c_int()
                    lib.mpg123_getformat(h, c.byref(r), c.byref(ch), c.byref(enc))
                    rate, channels = r.value, ch.value
                if not audio or size.value == 0:
                    continue
                raw = c.string_at(audio, size.value)
                frames = len(raw) // (2 * channels)
                if written + frames > length:
                    raise RuntimeError("decodes to more than the %d frames the scan found" % length)
                pieces.append(np.frombuffer(raw, "<i2").reshape(-1, channels))
                written += frames
        finally:
            lib.mpg123_delete(h)
        out = np.zeros((length, channels))
        if pieces:
            out[:written] = np.concatenate(pieces) / 32768.0
        return out, rate, written


_MP3 = []


def decode_mp3(path):
    """(frames x channels floats, rate), decoded as the engine decodes it."""
    if not _MP3:
        _MP3.append(EngineMP3())
    x, sr, written = _MP3[0].decode(path)
    if written < len(x):
        raise ValueError("only %d of its %d frames decode (the rest would play as silence)"
                         % (written, len(x)))
    return x, sr


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("no RIFF/WAVE header")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            pcm = body
            break
        pos += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        raise ValueError("fmt or data chunk missing")
    tag, ch, sr, _, _, bits = fmt
    if bits != 16 or ch not in (1, 2):
        raise ValueError("not 16-bit mono or stereo PCM (tag %d, %d channels, %d bits)" % (tag, ch, bits))
    x = np.frombuffer(pcm[: len(pcm) // (2 * ch) * 2 * ch], "<i2").astype(float) / 32768.0
    return x.reshape(-1, ch), sr


def db(v):
    return 20 * np.log10(max(v, 1e-9))


JOIN_WINDOW = 0.1       # seconds on each side of a loop's join that are measured
JOIN_DIP_DB = 10.0      # how far the level at the join may lie below the piece's level
# How far a step across the join may exceed the largest step around it, as a part of the RMS level
# around the join: the coding noise of an MP3 (some -40 dB) differs on the two sides of a join and
# so adds a little to the step there; a click is a step of the order of the music itself.
JOIN_CLICK = 0.1


def rms(x):
    return np.sqrt(np.mean(np.square(x))) if len(x) else 0.0


def check_loop(member, x, sr):
    """The game loops the piece from its first sample to 10 ms before its end. The join must not
    dip (the last and first 100 ms hold about the piece's level) nor click (the sample step across
    the join, and its change of slope, are like those around it). x: frames x channels."""
    end = int(sr * (len(x) / float(sr) - 0.01))
    w = int(JOIN_WINDOW * sr)
    if end < 2 * w:
        fail(member, "too short to loop")
        return ""
    level, before, after = db(rms(x[:end])), db(rms(x[end - w:end])), db(rms(x[:w]))
    for where, value in (("last", before), ("first", after)):
        if value < level - JOIN_DIP_DB:
            fail(member, "loop join dips: the %s %d ms of the loop are at %.1f dB, the piece at "
                         "%.1f dB (does it fade at its %s?)"
                 % (where, w * 1000 // sr, value, level, "end" if where == "last" else "start"))
    joined = np.concatenate([x[end - w:end], x[:w]])
    around = rms(joined)
    excess = []
    for order, what in ((1, "sample step"), (2, "change of slope")):
        d = np.abs(np.diff(joined, n=order, axis=0))
        at = np.arange(w - order, w)                    # the differences that span the join
        largest = np.max(np.delete(d, at, axis=0), axis=0)
        over = float(np.max(d[at] - largest)) / max(around, 1e-6)
        excess.append(over)
        if over > JOIN_CLICK:
            fail(member, "loop join clicks: the %s across the join exceeds the largest one around "
                         "it by %.0f%% of the level there (at most %.0f%%)"
                 % (what, 100 * over, 100 * JOIN_CLICK))
    return "join at %.1f/%.1f dB (piece %.1f dB), step excess %+.3f/%+.3f" % (before, after, level, *excess)


def check_sounds(root, roll_seconds):
    report = {}
    for m in list(M.MUSIC) + M.EFFECTS:
        p = path_of(root, m)
        if not os.path.exists(p):
            continue
        data = open(p, "rb").read()
        try:
            if m.endswith(".mp3"):
                hdr, err = mp3_header(data)
                if err:
                    fail(m, err)
                    continue
                x, sr = decode_mp3(p)
            else:
                if data[:4] != b"RIFF":
                    fail(m, "a .wav member must be RIFF WAVE")
                    continue
                x, sr = read_wav(p)
        except Exception as e:        # noqa: BLE001 - report and go on
            fail(m, "does not decode: %s" % e)
            continue
        if len(x) < sr * 0.05:
            fail(m, "shorter than 50 ms")
            continue
        peak = np.max(np.abs(x))
        if peak < 0.05:
            fail(m, "nearly silent (peak %.3f)" % peak)
        if peak >= 0.999:
            fail(m, "clips (peak %.3f)" % peak)
        seconds = len(x) / float(sr)
        seam = ""
        if m in M.MUSIC and M.MUSIC[m][1]:
            seam = check_loop(m, x, sr)
        if m == M.STAFF_ROLL_MUSIC and roll_seconds and abs(seconds - roll_seconds) > 3.0:
            fail(m, "lasts %.1f s, the staff roll takes %.1f s" % (seconds, roll_seconds))
        report[m] = (seconds, sr, len(data), seam)
    return report


def roll_seconds(root):
    p = path_of(root, "Assets/stuffed_roll.png")
    if not os.path.exists(p):
        return None
    h = Image.open(p).size[1]
    R = 2 * h
    frames = (R + (6 * R) // 9) / 3.0        # o runs from R down past -6R/9 in steps of 3
    return frames / 60.0


def main(argv=None):
    import argparse
    ap = argparse.ArgumentParser(description="Checks a generated asset tree.")
    ap.add_argument("out", help="the folder generate.py wrote (holding Assets/)")
    ap.add_argument("--licence-records", metavar="FILE",
                    help="the build's LicenceRecords.cpp; the staff roll must credit its libraries")
    a = ap.parse_args(sys.argv[1:] if argv is None else argv)
    root = a.out
    found, seq = check_members(root)
    sizes = check_pictures(root, seq)
    libraries = check_credits(a.licence_records)
    scripts = check_sequences(root, seq)
    check_texts(root)
    sounds = check_sounds(root, roll_seconds(root))
    if problems:
        print("check.py: %d problem(s):" % len(problems))
        for p in problems:
            print("  " + p)
        return 1
    total = sum(os.path.getsize(path_of(root, m)) for m in found)
    print("check.py: %d members, %d bytes: all present and well-formed" % (len(found), total))
    if libraries is None:
        print("  staff roll: not compared with the licence records (no --licence-records)")
    else:
        print("  staff roll: credits the %d libraries of the licence records" % libraries)
    for key, (n, stops, frames) in sorted(scripts.items()):
        print("  %s sequence: %d pictures %s, %d stops, %d frames (%.1f s)"
              % (key, n, sorted(sizes.get(key, ())), stops, frames, frames / 60.0))
    for m, (sec, sr, size, seam) in sorted(sounds.items()):
        print("  %-56s %6.2f s %6d Hz %8d bytes %s" % (m, sec, sr, size, seam))
    return 0


if __name__ == "__main__":
    sys.exit(main())
