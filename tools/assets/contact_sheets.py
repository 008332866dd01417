#!/usr/bin/python3
"""Contact sheets of the generated pictures, one PNG per kind, for a person
to look at:

    /usr/bin/python3 tools/assets/contact_sheets.py OUT_DIR SHEET_DIR

OUT_DIR is the folder generate.py wrote (holding Assets/).
"""
import os
import re
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True      # keep the source folder clean
sys.path.insert(0, HERE)
import palette as P          # noqa: E402
import pixfont as F          # noqa: E402
import manifest as M         # noqa: E402
import geometry as G         # noqa: E402
import preview               # noqa: E402
from draw import Canvas, save_png   # noqa: E402

GRID = (255, 96, 96, 255)
LABEL = P.TEXT


def load(root, member):
    im = Image.open(os.path.join(root, *member.split("/"))).convert("RGBA")
    c = Canvas(im.size[0], im.size[1])
    c.a = np.array(im)
    return c


def on_bg(c, pad=0, colour=P.BG):
    out = Canvas(c.w + 2 * pad, c.h + 2 * pad, colour)
    out.blit(c, pad, pad)
    return out


def labelled(c, text, scale=1):
    out = Canvas(c.w, c.h + 12, P.N0)
    out.blit(c, 0, 12)
    F.draw_text(out, 2, 2, text, LABEL)
    return out


def stack(items, gap=6, horizontal=False, colour=P.N0):
    if horizontal:
        w = sum(i.w for i in items) + gap * (len(items) - 1)
        h = max(i.h for i in items)
    else:
        w = max(i.w for i in items)
        h = sum(i.h for i in items) + gap * (len(items) - 1)
    out = Canvas(w, h, colour)
    pos = 0
    for i in items:
        out.blit(i, pos if horizontal else 0, 0 if horizontal else pos)
        pos += (i.w if horizontal else i.h) + gap
    return out


def grid_sheet(c, fw, fh, row_width=None, scale=2):
    """The sheet on the background with its frame grid and row numbers."""
    big = on_bg(c).scaled(scale)
    rows = c.h // fh
    for r in range(rows + 1):
        big.hline(0, big.w - 1, r * fh * scale, GRID)
    for r in range(rows):
        w = row_width(r) if row_width else fw
        for k in range(c.w // w + 1):
            big.vline(k * w * scale, r * fh * scale, (r + 1) * fh * scale - 1, GRID)
    out = Canvas(big.w + 14, big.h, P.N0)
    out.blit(big, 14, 0)
    for r in range(rows):
        F.draw_text(out, 1, r * fh * scale + 2, str(r), LABEL)
    return out


def ui_sheet(root):
    logo = load(root, "Assets/circleLogo.png")
    title = load(root, "Assets/titleLogo.png")
    # as the game shows them in a 720 x 576 window: the logo at half size
    # (point sampling), the title at 0.7 * 576 / 720
    logo_small = Canvas(logo.w // 2, logo.h // 2)
    logo_small.a = logo.a[::2, ::2].copy()
    k = 0.7 * 576 / 720
    t = Image.fromarray(title.a).resize((int(title.w * k), int(title.h * k)), Image.BILINEAR)
    title_small = Canvas(*t.size)
    title_small.a = np.array(t)
    ret = load(root, "Assets/returnButton.png").scaled(2)
    cal = load(root, "Assets/calendar.png")
    cal_tinted = cal.copy()
    cal_tinted.a[:, :, :3] = (cal_tinted.a[:, :, :3].astype(int) * 205 // 255).astype(np.uint8)
    waku = load(root, "Assets/trueend/waku.png")
    row1 = stack([labelled(on_bg(logo_small, 6), "circleLogo.png (splash, half size)"),
                  labelled(on_bg(title_small, 6), "titleLogo.png (title, scale 0.56)")],
                 horizontal=True)
    row2 = stack([labelled(on_bg(cal_tinted.scaled(2), 6), "calendar.png (x2, tinted)"),
                  labelled(on_bg(waku.scaled(2), 6, P.N3), "trueend/waku.png (x2)"),
                  labelled(on_bg(ret, 6), "returnButton.png (x2)")], horizontal=True)
    return stack([row1, row2])


def room_sheet(root):
    room = load(root, "Assets/room.png")
    sheet = load(root, "Assets/furniture a1.png")
    child = load(root, "Assets/character1.png")
    nb = load(root, "Assets/neighbor/0315rinjin1.png")
    scene = preview.default_scene(sheet, child)
    a = preview.compose(room, sheet, child, scene)
    b = preview.compose(room, sheet, child, scene, grid=True)
    c = preview.compose(room, sheet, child, scene, scale=2, grid=True)
    night = [s for s in scene if s[3] is sheet]
    night.append(((3.0, 1.0), -0.4 * 32 * 3, (5 * 48, 4 * 32, 48, 32), nb, True))
    night[4] = (G.OBJECTS[5][3], 0.0, (4 * 66, 9 * 73, 66, 73), sheet, True)   # asleep
    d = preview.compose(room, sheet, child, night)
    pushed = [s for s in scene if s[3] is sheet]
    pushed[2] = ((3.4206, 0.6), 1.0, (0, 2 * 73, 66, 73), sheet, False)
    pushed.append(((5.0, 1.0), 1.0, (0, 3 * 73, 33, 73), child, True))
    e = preview.compose(room, sheet, child, pushed)
    f = preview.compose(room, sheet, child, [
        (G.OBJECTS[1][3], 0.0, (4 * 66, 7 * 73, 66, 73), sheet, True),
        (G.OBJECTS[2][3], 0.0, (3 * 66, 1 * 73, 66, 73), sheet, True),
        (G.OBJECTS[3][3], 1.0, (0, 2 * 73, 66, 73), sheet, True),
        ((1.4, 5.0), 0.0, (3 * 33, 4 * 73, 33, 73), sheet, True),
        (G.OBJECTS[5][3], 0.0, (2 * 66, 5 * 73, 66, 73), sheet, True),
        (G.OBJECTS[6][3], 0.0, (4 * 33, 8 * 73, 33, 73), sheet, True),
        (G.OBJECTS[7][3], G.closet_offset(3), (3 * 66, 6 * 73, 66, 73), sheet, True),
        (G.OBJECTS[9][3], 0.0, (4 * 33, 3 * 73, 33, 73), sheet, True),
        ((1.0, 7.0), 1.0, (5 * 33, 2 * 73, 33, 73), child, True)])
    panels = [labelled(a.scaled(2), "room screen at window scale 3"),
              labelled(b.scaled(2), "with the grid's cells (scale 3)"),
              labelled(c.scaled(2), "with the grid's cells (scale 2)"),
              labelled(d.scaled(2), "the fifth night: the neighbour at its door"),
              labelled(e.scaled(2), "the shelf pushed against the wall"),
              labelled(f.scaled(2), "late in the week: every object changed")]
    return stack([stack(panels[:3], horizontal=True), stack(panels[3:], horizontal=True)])


def sequence_sheet(root, key):
    folder, name, _ = M.SEQUENCES[key]
    waku = load(root, "Assets/trueend/waku.png")
    script = open(os.path.join(root, *(folder + "delay.txt").split("/")), "rb").read()
    script = script[3:].decode("utf-8").replace("\r", "").split("\n")
    notes = {}
    for i, ln in enumerate(script):
        m = re.match(r"(\d\d) (.*)", ln)
        if m:
            extra = script[i + 1].strip() if i + 1 < len(script) and script[i + 1].startswith(" ") else ""
            notes[m.group(1)] = m.group(2).replace("停止", "stop") + (" " + extra if extra else "")
    tiles = []
    k = 1
    while os.path.exists(os.path.join(root, *("%s%s%02d.png" % (folder, name, k)).split("/"))):
        pic = load(root, "%s%s%02d.png" % (folder, name, k))
        t = Canvas(waku.w, waku.h, P.BG)
        t.blit(pic, (waku.w - pic.w) // 2, (waku.h - pic.h) // 2)
        t.blit(waku, 0, 0)
        tiles.append(labelled(t, "%02d  %s" % (k, notes.get("%02d" % k, "-"))))
        k += 1
    rows = [stack(tiles[i:i + 6], horizontal=True) for i in range(0, len(tiles), 6)]
    return stack(rows)


def roll_sheet(root):
    roll = load(root, "Assets/stuffed_roll.png")
    parts = [on_bg(roll.crop(0, y, roll.w, 432)) for y in range(0, roll.h, 432)]
    return stack(parts, horizontal=True, gap=4)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        sys.exit("usage: contact_sheets.py OUT_DIR SHEET_DIR")
    root, out = argv
    os.makedirs(out, exist_ok=True)
    sheets = {
        "ui.png": ui_sheet(root),
        "room.png": room_sheet(root),
        "furniture.png": grid_sheet(load(root, "Assets/furniture a1.png"), 66, 73,
                                    lambda r: M.FURNITURE_ROW_WIDTH.get(r, 66)),
        "character.png": grid_sheet(load(root, "Assets/character1.png"), 33, 73, scale=3),
        "neighbor.png": grid_sheet(load(root, "Assets/neighbor/0315rinjin1.png"), 48, 32, scale=3),
        "badend.png": sequence_sheet(root, "bad"),
        "trueend.png": sequence_sheet(root, "true"),
        "staff_roll.png": roll_sheet(root),
    }
    for name, c in sheets.items():
        save_png(c, os.path.join(out, name))
    print("contact_sheets.py: %d sheets in %s" % (len(sheets), out))


if __name__ == "__main__":
    main()
