"""furniture a1.png: every room object in its sprite row and frame column.

Rows are 73 pixels high; the frame width is 66, or 33 for rows 3, 4 and 8.
Each frame is drawn in room coordinates through a view whose corner is the
frame's own corner on the screen, so that every object stands exactly on
its floor cell.  Child figures that belong to an object's animation (at the
radio, the table, the shelf, in bed) are drawn into that object's frames.
"""
import math
import palette as P
from draw import Canvas, figure
from iso import View, CELL_X, CELL_Y
import geometry as G
import sprites_child as C

FH = 73


def frame_view(pos, ho, fw):
    origin = G.frame_to_room(G.S3, pos, ho, fw, FH)
    c = Canvas(fw, FH)
    return c, View(c, origin)


def child_at(v, world_xy, rows, mirror=False):
    X, Y = v.p(world_xy[0], world_xy[1], 0)
    C.place(v.c, rows, X, Y, mirror)


def finish(c):
    c.outline(P.INK)
    return c


# ---------------------------------------------------------------- radio --
RADIO_POS = (7.65, 0.35)


def radio_body(v, ox, oy, oz=0.0, broken=False):
    x0, x1, y0, y1 = ox - 0.5, ox + 0.5, oy - 0.18, oy + 0.16
    z0, z1 = oz, oz + 9
    if broken:
        # knocked on its back, lid cracked, pieces around
        v.box(x0, x1, y0 - 0.1, y1 + 0.2, 0, 5, P.N5, P.N4, P.N3)
        v.line((x0 + 0.1, y1 + 0.2, 5), (x1 - 0.2, y0, 5), P.INK)
        v.line((x0 + 0.45, y0, 5), (x0 + 0.6, y1 + 0.2, 5), P.INK)
        X, Y = v.p(ox - 0.25, oy + 0.02, 5)
        v.c.ellipse(X, Y, 2.2, 1.2, P.N1)
        X, Y = v.p(ox + 0.22, oy - 0.05, 5)
        v.c.ellipse(X, Y, 2.2, 1.2, P.N2)
        v.c.put(X, Y, P.N6)
        # snapped aerial and scattered bits
        v.line((x1 - 0.05, y0, 4), (x1 + 0.35, y0 + 0.5, 1), P.N7)
        for (dx, dy) in [(-0.75, 0.4), (0.7, 0.55), (-0.3, 0.7), (0.9, 0.1), (0.2, 0.8)]:
            X, Y = v.p(ox + dx, oy + dy, 0)
            v.c.put(X, Y, P.N6)
            v.c.put(X + 1, Y, P.N4)
        return
    v.box(x0, x1, y0, y1, z0, z1, P.N6, P.N5, P.N4, top_edge=P.N7)
    # speakers on the front (+y) face
    for cx in (ox - 0.3, ox + 0.3):
        X, Y = v.p(cx, y1, z0 + 4.5)
        v.c.ellipse(X, Y, 2.4, 2.6, P.N2)
        v.c.put(int(X), int(Y), P.N4)
    # cassette window and dial
    X, Y = v.p(ox - 0.07, y1, z0 + 6)
    v.c.rect(int(X) - 1, int(Y) - 1, 4, 3, P.N2)
    v.c.put(int(X), int(Y), P.N7)
    X, Y = v.p(ox + 0.05, y1, z0 + 8)
    v.c.put(X, Y, P.W6)
    # handle and aerial
    v.line((x0 + 0.15, oy, z1), (x0 + 0.15, oy, z1 + 3), P.N7)
    v.line((x1 - 0.15, oy, z1), (x1 - 0.15, oy, z1 + 3), P.N7)
    v.line((x0 + 0.15, oy, z1 + 3), (x1 - 0.15, oy, z1 + 3), P.N7)
    v.line((x1 - 0.05, y0, z1), (x1 + 0.1, y0 - 0.1, z1 + 12), P.N6)


def radio_frames():
    frames = {}
    for col, broken in ((0, False), (1, True)):
        c, v = frame_view(RADIO_POS, 0, 66)
        radio_body(v, *RADIO_POS, broken=broken)
        frames[(0, col)] = finish(c)
    # row 7: the child at the radio (child on the cell (8, 2))
    kid = (8.0, 2.0)
    poses = ["crouch", "lift", "up", "drop", "stand"]
    for col in range(5):
        c, v = frame_view(RADIO_POS, 0, 66)
        if col == 0:
            radio_body(v, *RADIO_POS)
            child_at(v, kid, C.BACK_POSES["crouch"])
        elif col in (1, 2):
            child_at(v, kid, C.BACK_POSES["lift" if col == 1 else "up"])
            # the radio held in front of / above the child
            if col == 1:
                radio_body(v, 7.8, 1.4, oz=9)
            else:
                radio_body(v, 8.0, 1.9, oz=22)
        elif col == 3:
            radio_body(v, *RADIO_POS, broken=True)
            # impact lines
            for (dx, dy, z) in [(-0.9, -0.1, 8), (0.9, -0.3, 9), (-0.6, 0.5, 12), (0.6, 0.6, 12)]:
                X, Y = v.p(RADIO_POS[0] + dx, RADIO_POS[1] + dy, z)
                v.c.put(X, Y, P.N8)
                v.c.put(X, Y + 1, P.N8)
            child_at(v, kid, C.BACK_POSES["drop"])
        else:
            radio_body(v, *RADIO_POS, broken=True)
            child_at(v, kid, C.BACK["stand"])
        frames[(7, col)] = finish(c)
    return frames


# ---------------------------------------------------------------- diary --
DIARY_POS = (5.2, 3.76)
TABLE = (5.5, 3.55, 0.86)      # centre x, y and radius of the low table


def low_table(v):
    tx, ty, r = TABLE
    c = v.c
    for (dx, dy) in [(-0.5, 0.0), (0.5, 0.0), (0.0, 0.5), (0.0, -0.5)]:
        X, Y = v.p(tx + dx * 1.05, ty + dy * 1.05, 0)
        X2, Y2 = v.p(tx + dx * 1.05, ty + dy * 1.05, 5)
        c.vline(int(X), int(Y2), int(Y), P.W1)
    X, Y = v.p(tx, ty, 5)
    rx, ry = r * CELL_X * 1.414, r * CELL_Y * 1.414
    c.ellipse(X, Y + 1, rx, ry, P.W1)
    c.ellipse(X, Y, rx, ry, P.W3)
    c.ellipse(X - 1, Y - 0.5, rx - 2.5, ry - 1.2, P.W4)


def diary_book(v, state):
    """state: 0 shut, 1 lid lifting, 2 lid upright, 3 open."""
    bx, by, z = 5.35, 3.45, 6
    x0, x1, y0, y1 = bx - 0.22, bx + 0.22, by - 0.16, by + 0.16
    if state == 3:
        v.poly([(x0 - 0.18, y0, z), (x1, y0, z), (x1, y1, z), (x0 - 0.18, y1, z)], P.CREAM)
        v.line((bx - 0.1, y0, z), (bx - 0.1, y1, z), P.P4)
        for k in range(2):
            v.line((x0 - 0.1, y0 + 0.08 + k * 0.1, z), (bx - 0.16, y0 + 0.08 + k * 0.1, z), P.N6)
            v.line((bx - 0.02, y0 + 0.08 + k * 0.1, z), (x1 - 0.05, y0 + 0.08 + k * 0.1, z), P.N6)
        v.line((x0 - 0.18, y1, z - 1), (x1, y1, z - 1), P.R1)
        return
    v.box(x0, x1, y0, y1, z - 1, z + 1, P.R2, P.CREAM, P.R1)
    if state == 1:
        v.poly([(x0, y0, z + 1), (x0, y1, z + 1), (x0 - 0.05, y1, z + 4), (x0 - 0.05, y0, z + 4)], P.R3)
        v.poly([(x0, y0, z + 1), (x1, y0, z + 1), (x1, y1, z + 1), (x0, y1, z + 1)], P.CREAM)
    if state == 2:
        v.poly([(x0, y0, z + 1), (x1, y0, z + 1), (x1, y1, z + 1), (x0, y1, z + 1)], P.CREAM)
        v.poly([(x0, y0, z + 1), (x0, y1, z + 1), (x0, y1, z + 7), (x0, y0, z + 7)], P.R2)
    # pencil
    v.line((bx + 0.35, by - 0.1, z), (bx + 0.55, by + 0.15, z), P.W6)


def diary_frames():
    frames = {}
    for col, state in ((0, 0), (1, 1), (2, 2), (3, 3), (4, 3)):
        c, v = frame_view(DIARY_POS, 0, 66)
        low_table(v)
        diary_book(v, state)
        frames[(1, col)] = finish(c)
    kid = (5.0, 5.0)
    c, v = frame_view(DIARY_POS, 0, 66)
    low_table(v)
    diary_book(v, 0)
    child_at(v, kid, C.BACK_POSES["reach"])
    frames[(1, 5)] = finish(c)
    c, v = frame_view(DIARY_POS, 0, 66)
    low_table(v)
    child_at(v, kid, C.BACK_POSES["hold"])
    frames[(1, 6)] = finish(c)
    # row 0, column 6: the table once the diary has been taken away
    c, v = frame_view(DIARY_POS, 0, 66)
    low_table(v)
    v.line((5.75, 3.35, 6), (5.95, 3.6, 6), P.W6)
    frames[(0, 6)] = finish(c)
    return frames


# ---------------------------------------------------------------- shelf --
SHELF_POS = (5.9, 0.6)
SHELF_X = (-1.2, 0.8)
SHELF_Y = (-0.5, 0.25)
SHELF_H = 16


def shelf_body(v):
    px = SHELF_POS[0]
    x0, x1 = px + SHELF_X[0], px + SHELF_X[1]
    y0, y1 = SHELF_Y
    v.box(x0, x1, y0, y1, 0, SHELF_H, P.W4, P.W2, P.W1, top_edge=P.W5)
    # three cubbies on the front with books
    books = [[P.R2, P.N5, P.CREAM, P.G2], [P.W5, P.N6, P.R3], [P.G3, P.P4, P.N5, P.W6, P.R2]]
    w = (x1 - x0) / 3
    for k in range(3):
        a, b = x0 + k * w + 0.08, x0 + (k + 1) * w - 0.08
        v.poly([(a, y1, 2), (b, y1, 2), (b, y1, SHELF_H - 2), (a, y1, SHELF_H - 2)], P.W0)
        n = len(books[k])
        for i, col in enumerate(books[k]):
            bx = a + 0.06 + i * 0.11
            if bx > b - 0.08:
                break
            top = SHELF_H - 4 - (i * 3 + k) % 4
            v.poly([(bx, y1, 2), (bx + 0.09, y1, 2), (bx + 0.09, y1, top), (bx, y1, top)], col)
    # things on top: a clock, a photo stand, a piggy bank
    X, Y = v.p(x0 + 0.35, -0.15, SHELF_H)
    v.c.rect(int(X) - 2, int(Y) - 5, 5, 5, P.N7)
    v.c.put(int(X), int(Y) - 3, P.INK)
    v.c.put(int(X) + 1, int(Y) - 3, P.INK)
    X, Y = v.p(x0 + 1.05, -0.25, SHELF_H)
    v.c.rect(int(X) - 2, int(Y) - 6, 4, 6, P.W5)
    v.c.rect(int(X) - 1, int(Y) - 5, 2, 4, P.N6)
    X, Y = v.p(x1 - 0.4, -0.1, SHELF_H)
    v.c.ellipse(X, Y - 2, 3, 2.2, P.R3)
    v.c.put(int(X), int(Y) - 4, P.INK)


def shelf_frames():
    frames = {}
    for col in range(4):
        c, v = frame_view(SHELF_POS, 1.0, 66)
        shelf_body(v)
        if col:
            pose = ["push1", "push2", "push3"][col - 1]
            child_at(v, (SHELF_POS[0] + 1.1, SHELF_POS[1] - 0.1), C.BACK_POSES[pose], mirror=True)
        frames[(2, col)] = finish(c)
    return frames


# --------------------------------------------------------------- mirror --
MIRROR_POS = (1.48, 0.285)


def mirror_frames():
    frames = {}
    x0, x1 = 1.1, 1.86
    y = -0.32
    for col in range(5):
        c, v = frame_view(MIRROR_POS, 0, 33)
        v.poly([(x0 - 0.06, y, 0), (x1 + 0.06, y, 0), (x1 + 0.06, y, 28), (x0 - 0.06, y, 28)], P.W3)
        glass = [(x0 + 0.06, y, 2), (x1 - 0.06, y, 2), (x1 - 0.06, y, 26), (x0 + 0.06, y, 26)]
        v.poly(glass, P.N5 if col == 0 else P.N4)
        if col == 0:
            for k in range(3):
                v.line((x0 + 0.15 + k * 0.1, y, 12 + k * 4), (x0 + 0.35 + k * 0.1, y, 20 + k * 4), P.N7)
        else:
            # something stands behind the glass
            X, Y = v.p((x0 + x1) / 2, y, 0)
            X, Y = int(X), int(Y)
            ghost = ["..nnn..", ".nnnnn.", ".nfnfn.", ".nnnnn.", "n.nnn.n", "nnnnnnn",
                     "nnnnnnn", "nnnnnnn", "nnnnnnn", ".nnnnn."]
            tone = {1: None, 2: P.N5, 3: P.N6, 4: P.N7}[col]
            face = {1: None, 2: P.N5, 3: P.N4, 4: P.N8}[col]
            if tone:
                c.pixels(X - 3, Y - 24, ghost, {"n": tone, "f": face})
            if col == 1:
                v.line((x0 + 0.2, y, 8), (x1 - 0.2, y, 18), P.N5)
            if col == 4:
                c.pixels(X - 1, Y - 15, ["s.s", "sss", ".s."], {"s": P.N8})
        v.line((x0 - 0.06, y, 28), (x1 + 0.06, y, 28), P.W5)
        # feet of the stand
        v.line((x0, y, 0), (x0, y + 0.25, 0), P.W2)
        v.line((x1, y, 0), (x1, y + 0.25, 0), P.W2)
        frames[(3, col)] = finish(c)
    return frames


# ------------------------------------------------------------ waste bin --
BIN_POS = (0.2, 5.0)


def bin_upright(v, ox, oy, lean=0):
    X, Y = v.p(ox, oy, 0)
    _, Yt = v.p(ox, oy, 10)
    rx, ry = 4.5, 1.7
    c = v.c
    pts = [(X - rx, Y), (X + rx, Y), (X + rx - 0.8 + lean, Yt), (X - rx + 0.8 + lean, Yt)]
    c.ellipse(X, Y, rx, ry, P.G1)
    c.poly(pts, P.G2)
    c.poly([(X + 1.5, Y), (X + rx, Y), (X + rx - 0.8 + lean, Yt), (X + 1.5 + lean, Yt)], P.G1)
    c.ellipse(X + lean, Yt, rx - 0.8, ry, P.G3)
    c.ellipse(X + lean, Yt, rx - 1.8, ry - 0.7, P.N0)
    # crumpled paper
    c.pixels(int(X + lean) - 2, int(Yt) - 2, [".cc.", "cCcc", ".cC."], {"c": P.CREAM, "C": P.N7})


def bin_lying(v, ox, oy, spilled):
    c = v.c
    X0, Y0 = v.p(ox - 0.4, oy, 4.3)
    X1, Y1 = v.p(ox + 0.45, oy, 4.3)
    c.poly([(X0, Y0 - 4.3), (X1, Y1 - 4.3), (X1, Y1 + 4.3), (X0, Y0 + 4.3)], P.G2)
    c.poly([(X0, Y0 + 1), (X1, Y1 + 1), (X1, Y1 + 4.3), (X0, Y0 + 4.3)], P.G1)
    c.ellipse(X0, Y0, 1.6, 4.3, P.G1)
    c.ellipse(X1, Y1, 1.9, 4.6, P.G3)
    c.ellipse(X1 + 0.3, Y1, 1.1, 3.4, P.N0)
    if spilled:
        for (dx, dy, kind) in [(0.75, 0.1, "ball"), (0.95, -0.25, "ball"), (0.7, 0.45, "paper"),
                               (1.1, 0.2, "cup"), (0.55, -0.45, "ball")]:
            X, Y = v.p(ox + dx, oy + dy, 0)
            X, Y = int(X), int(Y)
            if kind == "ball":
                c.pixels(X - 1, Y - 2, [".c.", "cCc"], {"c": P.CREAM, "C": P.N7})
            elif kind == "paper":
                c.pixels(X - 2, Y - 1, ["wwww", "wrww"], {"w": P.N8, "r": P.R2})
            else:
                c.pixels(X - 1, Y - 3, ["rrr", "ccc", "ccc"], {"r": P.R2, "c": P.CREAM})


def bin_frames():
    frames = {}
    for col in range(4):
        c, v = frame_view(BIN_POS, 0, 33)
        ox, oy = BIN_POS
        if col == 0:
            bin_upright(v, ox, oy)
        elif col == 1:
            bin_upright(v, ox, oy, lean=2)
        else:
            bin_lying(v, ox, oy, spilled=(col == 3))
        frames[(4, col)] = finish(c)
    return frames


# ------------------------------------------------------------------ bed --
BED_POS = (0.03, 1.25)
BX0, BX1, BY0, BY1 = -0.5, 1.3, 0.55, 3.45


def bed_base(v):
    v.box(BX0, BX1, BY0, BY1, 0, 5, P.W3, P.W2, P.W1, top_edge=P.W4)
    v.box(BX0 + 0.05, BX1 - 0.05, BY0 + 0.12, BY1 - 0.1, 5, 8, P.N7, P.N6, P.N5)
    v.box(BX0, BX1, BY0, BY0 + 0.14, 0, 16, P.W4, P.W3, P.W2, top_edge=P.W5)
    v.box(BX0, BX1, BY1 - 0.12, BY1, 0, 10, P.W4, P.W3, P.W2, top_edge=P.W5)


def pillow(v):
    v.box(-0.3, 1.05, 0.78, 1.3, 8, 10, P.CREAM, P.N8, P.N7)


def blanket(v, y0, bump=0, fold=False):
    v.box(BX0 + 0.02, BX1 + 0.02, y0, BY1 - 0.14, 7, 10 + bump * 0.0, P.P4, P.P2, P.P2)
    if bump:
        X, Y = v.p(0.45, (y0 + 2.7) / 2, 10)
        v.c.ellipse(X, Y - bump, 9, 3 + bump * 0.3, P.P4)
    # a few stars on the blanket
    for (sx, sy) in [(0.1, y0 + 0.4), (0.9, y0 + 0.9), (0.3, y0 + 1.4), (1.0, y0 + 1.7)]:
        if sy < BY1 - 0.2:
            X, Y = v.p(sx, sy, 10)
            v.c.put(X, Y - (bump if bump else 0), P.W6)
    if fold:
        v.box(BX0 + 0.02, BX1 + 0.02, y0 - 0.25, y0 + 0.05, 7, 11, P.CREAM, P.N8, P.N7)
    # hangs over the side facing the room
    v.poly([(BX1 + 0.02, y0, 10), (BX1 + 0.02, BY1 - 0.14, 10), (BX1 + 0.02, BY1 - 0.14, 4),
            (BX1 + 0.02, y0, 4)], P.P2)


def doll(v, x, y, z, sitting=False):
    X, Y = v.p(x, y, z)
    X, Y = int(X), int(Y)
    if sitting:
        v.c.pixels(X - 2, Y - 7, [".ccc.", "cecec", ".ccc.", "rrrrr", ".rrr.", ".c.c."],
                   {"c": P.CREAM, "e": P.INK, "r": P.R2})
    else:
        v.c.pixels(X - 3, Y - 4, ["..ccc..", ".cecec.", "rrccc..", "rrrrcc.", ".rr...."],
                   {"c": P.CREAM, "e": P.INK, "r": P.R2})


HEAD_SLEEP = [
    "..hhhhh..",
    ".hhhhhhh.",
    "hhhhhhhhh",
    "hHhhhhhhh",
    "hhhhshshh",
    "hhhssssss",
    "hhsooSoos",
    ".hsssssS.",
]
HEAD_AWAKE = [
    "..hhhhh..",
    ".hhhhhhh.",
    "hhhhhhhhh",
    "hHhhhhhhh",
    "hhhhshshh",
    "hhhssssss",
    "hhsseSses",
    ".hsssssS.",
]


def small(rows):
    """A figure of the child's colours, not mirrored."""
    return figure(rows, C.KEYS, P.INK)


def bed_frames():
    frames = {}
    for col in range(3):
        c, v = frame_view(BED_POS, 0, 66)
        bed_base(v)
        pillow(v)
        blanket(v, 1.9, fold=True)
        doll(v, 0.55, 1.0, 10, sitting=False)
        frames[(5, col)] = finish(c)
    # row 9: the child in bed, asleep (0, 1), stirring (2), rising (3), up (4)
    for col in range(5):
        c, v = frame_view(BED_POS, 0, 66)
        bed_base(v)
        pillow(v)
        hx, hy = 0.35, 1.0
        if col <= 2:
            X, Y = v.p(hx, hy, 10)
            head = small(HEAD_SLEEP if col < 2 else HEAD_AWAKE)
            c.blit(head, int(X) - 5, int(Y) - 8)
            blanket(v, 1.35, bump=(1 if col == 1 else 2) if col < 2 else 2)
            doll(v, 1.0, 1.05, 10)
            if col == 2:
                X, Y = v.p(1.0, 1.7, 11)
                c.pixels(int(X) - 2, int(Y) - 1, ["ppps", "PPP."], {"p": P.N7, "P": P.N6, "s": P.S1})
        else:
            blanket(v, 1.55, bump=0)
            X, Y = v.p(0.4, 1.35, 9)
            upper = C.FRONT["stand"][:14]
            if col == 3:
                fig = small(HEAD_AWAKE + ["..pppppP.", ".ppppppPP"])
                c.blit(fig, int(X) - 4, int(Y) - fig.h + 2 + 3)
            else:
                fig = small(upper)
                c.blit(fig, int(X) - 7, int(Y) - fig.h + 3)
            blanket(v, 1.6, bump=0)
            doll(v, 1.05, 1.1, 10, sitting=(col == 4))
        frames[(9, col)] = finish(c)
    return frames


# --------------------------------------------------------------- closet --
CLOSET_POS = (6.7, 8.9)
CX0, CX1, CY0, CY1, CH = 5.35, 8.05, 8.55, 9.2, 15


def closet_frames():
    frames = {}
    ho = G.closet_offset(3)
    for col in range(4):
        c, v = frame_view(CLOSET_POS, ho, 66)
        v.box(CX0, CX1, CY0, CY1, 0, CH, P.N1, P.N3, P.N2, top_edge=P.N5)
        # the cut top of the wall the closet is built into
        v.poly([(CX0, CY0, CH), (CX1, CY0, CH), (CX1, CY1, CH), (CX0, CY1, CH)], P.INK)
        v.line((CX0, CY1, CH), (CX1, CY1, CH), P.N5)
        y = CY1
        mid = (CX0 + CX1) / 2
        # inside: a clothes case and the CD case beside it
        v.poly([(mid, y, 1), (CX1 - 0.1, y, 1), (CX1 - 0.1, y, CH - 1), (mid, y, CH - 1)], P.N0)
        v.poly([(7.25, y, 1), (7.95, y, 1), (7.95, y, 8), (7.25, y, 8)], P.N6)
        for k, colr in enumerate((P.R2, P.G2, P.W5)):
            v.line((7.3, y, 2 + k * 2), (7.9, y, 2 + k * 2), colr)
        v.poly([(6.95, y, 1), (7.18, y, 1), (7.18, y, 6), (6.95, y, 6)], P.N8)
        X, Y = v.p(7.1, y, 5)
        c.put(X, Y, P.WHITE)
        v.line((mid, y, 9), (CX1 - 0.1, y, 9), P.N2)   # a shelf board
        # two sliding doors; the right one slides left over the left one
        shift = [0.0, 0.45, 0.9, 1.3][col]
        for a, b in ((CX0 + 0.05, mid), (mid - shift, CX1 - 0.05 - shift)):
            v.poly([(a, y, 1), (b, y, 1), (b, y, CH - 1), (a, y, CH - 1)], P.N7)
            v.line((a, y, 1), (a, y, CH - 1), P.W2)
            v.line((b, y, 1), (b, y, CH - 1), P.W2)
            v.line((a, y, CH - 1), (b, y, CH - 1), P.W2)
            v.line((a, y, 5), (b, y, 5), P.N6)
            X, Y = v.p(b - 0.18 if a > CX0 + 0.1 else a + 0.18, y, 8)
            c.put(X, Y, P.W1)
        frames[(6, col)] = finish(c)
    return frames


# ----------------------------------------------------------- school bag --
BAG_POS = (7.6, 7.0)


def bag_frames():
    frames = {}
    ox, oy = BAG_POS
    x0, x1, y0, y1, h = ox - 0.33, ox + 0.33, oy - 0.28, oy + 0.28, 6
    for col in range(5):
        c, v = frame_view(BAG_POS, 0, 33)
        v.box(x0, x1, y0, y1, 0, h, P.R2, P.R1, P.R1, top_edge=P.R3)
        ang = math.radians([0, 35, 70, 110, 150][col])
        if col:
            # inside: notebooks and a folded letter
            v.poly([(x0 + 0.05, y0 + 0.05, h), (x1 - 0.05, y0 + 0.05, h),
                    (x1 - 0.05, y1 - 0.05, h), (x0 + 0.05, y1 - 0.05, h)], P.N0)
            for k, colr in enumerate((P.CREAM, P.N7, P.G3)):
                yy = y0 + 0.12 + k * 0.12
                v.line((x0 + 0.1, yy, h + 1), (x1 - 0.1, yy, h + 1), colr)
            if col >= 3:
                v.poly([(ox - 0.05, y1 - 0.15, h + 1), (ox + 0.2, y1 - 0.15, h + 1),
                        (ox + 0.2, y1 - 0.15, h + 4), (ox - 0.05, y1 - 0.15, h + 4)], P.WHITE)
        # the flap, hinged on the back edge
        L = (y1 - y0) * 1.1
        fy = y0 + L * math.cos(ang)
        fz = h + L * CELL_X / CELL_Y * 0.6 * math.sin(ang)
        v.poly([(x0, y0, h), (x1, y0, h), (x1, fy, fz), (x0, fy, fz)], P.R3 if col < 3 else P.R2)
        v.line((x0, fy, fz), (x1, fy, fz), P.R1)
        X, Y = v.p(ox, fy, fz)
        c.put(X, Y, P.W6)
        frames[(8, col)] = finish(c)
    return frames


def furniture_sheet():
    sheet = Canvas(G.SHEET_W, G.SHEET_H)
    frames = {}
    for make in (radio_frames, diary_frames, shelf_frames, mirror_frames, bin_frames,
                 bed_frames, closet_frames, bag_frames):
        frames.update(make())
    for (row, col), c in sorted(frames.items()):
        fw = G.ROW_WIDTH[row]
        # only the even-sized part of a frame is ever drawn
        sheet.blit(c.crop(0, 0, fw - fw % 2, 72), col * fw, row * FH)
    return sheet, frames
