"""The neighbour: a tall, stooped figure in a long coat (0315rinjin1.png).

Frames are 48 x 32; rows 0-3 are the walking directions (column 0 standing,
1-2 walking), row 0 columns 3-5 the figure bent over the bed, row 4 the door
that opens in the wall and the figure coming out of it.
"""
import draw as D
import palette as P
from draw import Canvas
from iso import View
import geometry as G

KEYS = {
    "h": P.B_HAIR, "H": P.P1, "c": P.P1, "C": P.N0, "r": P.N4, "s": P.S3, "S": P.P2,
    "w": P.N8, "d": P.N0, "o": P.INK,
}

# The heads from the front and from behind, and the standing coat and legs down to the ankles;
# the last row is the feet (toes out from the front, heels from behind).
HEAD_FRONT = [
    ".....hhhh.....",
    "....hhhhhh....",
    "...hhhhhhhh...",
    "...hhhhhhhhh..",
    "...hhhSSShhh..",
    "...hhSSwSwh...",
    "....hSSSSSh...",
    "....hhSSSh....",
]
HEAD_BACK = [
    ".....hhhh.....",
    "....hhhhhh....",
    "...hhhhhhhh...",
    "..hhhhhhhhhh..",
    "..hhhhhhhhhh..",
    "..hhhhhhhhhs..",
    "...hhhhhhhss..",
    "....hhhhhhs...",
]
STANDING = [
    "...rccccccc...",
    "..rcccccccCc..",
    ".rccccccccCCc.",
    ".rccccccccCCc.",
    ".rcc.cccccCcc.",
    ".rc..cccccCcc.",
    ".rc..cccccC.c.",
    ".ss..cccccC.s.",
    ".s...cccccC.s.",
    ".....cccccC...",
    ".....cccccC...",
    ".....cccccC...",
    ".....ccc.cC...",
    ".....cc..cC...",
    ".....cc..cC...",
    ".....CC..CC...",
    ".....dd..dd...",
]

FRONT = {
    "stand": HEAD_FRONT + STANDING + ["....ddd..ddd.."],
    "walk1": HEAD_FRONT + [
        "...rccccccc...",
        "..rcccccccCc..",
        ".rccccccccCCc.",
        "rrccccccccCCc.",
        "rc..ccccccCcc.",
        "rc..ccccccC.cc",
        "ss..ccccccC..c",
        "s...ccccccC..s",
        "....ccccccC..s",
        ".....cccccC...",
        ".....cccccC...",
        "....ccccccCC..",
        "....ccc...cC..",
        "...ccc....cC..",
        "...cc.....CC..",
        "...CC......CC.",
        "..ddd......dd.",
        "............dd",
    ],
    "walk2": HEAD_FRONT + [
        "...rccccccc...",
        "..rcccccccCc..",
        ".rccccccccCCc.",
        ".rccccccccCCcc",
        ".rc.ccccccCc.c",
        "rc..ccccccC..c",
        "rc..ccccccC..s",
        "ss..ccccccC..s",
        "s...ccccccC...",
        ".....cccccC...",
        ".....cccccC...",
        ".....ccccCCC..",
        ".....cc...cC..",
        ".....cc....CC.",
        ".....cc....CC.",
        ".....CC.....CC",
        ".....dd.....dd",
        "....ddd.......",
    ],
}

BACK = {
    "stand": HEAD_BACK + STANDING + [".....dd..dd..."],
}
BACK["walk1"] = HEAD_BACK + FRONT["walk1"][8:]
BACK["walk2"] = HEAD_BACK + FRONT["walk2"][8:]

# Bent over the bed, seen from behind; the frame is lifted, so no feet.
BENT = [
    [   # 3: bent, head down
        "..............",
        "..............",
        "..............",
        "...rccccc.....",
        "..rcccccccc...",
        ".rccccccccCc..",
        ".rcccccccCCCh.",
        ".rccccccCCChhh",
        ".rcccccCCChhhh",
        ".rccccCCCChhhh",
        ".rcccCCCc.hhhs",
        ".rccccCcc..sss",
        ".rccccccc..ss.",
        ".rcccccCcc.ss.",
        "..ccccccCcc...",
        "..ccccccCcc...",
        "..cccccccCc...",
        "..cccccccCc...",
        "..ccccccccCc..",
        "..CCCCCCCCCC..",
    ],
    [   # 4: lower still
        "..............",
        "..............",
        "..............",
        "..............",
        "..............",
        "...rccccc.....",
        "..rcccccccc...",
        ".rccccccccCc..",
        ".rcccccccCCCc.",
        ".rccccccCCCCh.",
        ".rcccccCCChhhh",
        ".rccccCCChhhhh",
        ".rcccCCCc.hhhh",
        ".rccccCcc.sssh",
        ".rccccccc..ss.",
        "..ccccccCcc...",
        "..cccccccCc...",
        "..cccccccCc...",
        "..ccccccccCc..",
        "..CCCCCCCCCC..",
    ],
    [   # 5: rising, shoulders up
        "..............",
        "....rcccc.....",
        "...rcccccc....",
        "..rccccccccc..",
        ".rccccccccCCh.",
        ".rcccccccCChhh",
        ".rccccccCCChhh",
        ".rcccccCCCChhh",
        ".rccccCCCc.hhs",
        ".rccccCcc...ss",
        ".rccccccc...s.",
        ".rcccccCc.....",
        "..ccccccCc....",
        "..ccccccCc....",
        "..cccccccCc...",
        "..cccccccCc...",
        "..cccccccCc...",
        "..cccccccCc...",
        "..ccccccccCc..",
        "..CCCCCCCCCC..",
    ],
]


def place(canvas, rows, foot_x, foot_y, mirror=False, alpha=255):
    """Draw a figure of the neighbour so that the middle of its feet stands on (foot_x, foot_y)."""
    D.place(canvas, rows, KEYS, P.INK, foot_x, foot_y, mirror, alpha)


DOOR_X0, DOOR_X1, DOOR_H = 2.35, 3.45, 19


def door_frame(col):
    """Row 4: a door opens in the wall and the figure steps out (col 0-5)."""
    scr = G.S3
    ho = -0.4 * 32 * scr.s
    origin = G.frame_to_room(scr, (3.0, 1.0), ho, 48, 32)
    c = Canvas(48, 32)
    v = View(c, origin)
    y = -0.5
    x0, x1, h = DOOR_X0, DOOR_X1, DOOR_H
    open_frac = [0.0, 0.18, 0.45, 0.8, 1.0, 1.0][col]
    # door frame (the casing), then the dark opening, then the leaf
    v.wall_rect_x(y, x0 - 0.12, x1 + 0.12, 0, h + 2, P.N0 if col < 5 else P.N1)
    v.wall_rect_x(y, x0, x1, 0, h, P.INK)
    if col >= 2:
        # a dim glow from the other side
        v.wall_rect_x(y, x0 + 0.1, x0 + 0.1 + (x1 - x0) * open_frac * 0.8, 0, h - 2, P.N1)
    # the leaf swings into the room: its free edge moves toward +y
    import math
    ang = open_frac * math.radians(80)
    w = x1 - x0
    fx, fy = x0 + w * math.cos(ang), y + w * math.sin(ang)
    if col < 5:
        v.poly([(x0, y, 0), (fx, fy, 0), (fx, fy, h), (x0, y, h)], P.W1 if col else P.W2)
        v.line((fx, fy, 0), (fx, fy, h), P.W3)
        if open_frac < 0.5:
            hx, hy, _ = x0 + (fx - x0) * 0.85, y + (fy - y) * 0.85, 0
            X, Y = v.p(hx, hy, 9)
            c.put(X, Y, P.N7)
    # the figure: eyes in the dark, then in the doorway, then in front
    fx_mid = (x0 + x1) / 2
    if col == 2:
        X, Y = v.p(fx_mid + 0.15, y, 14)
        c.put(X, Y, P.N8)
        c.put(X + 2, Y + 1, P.N8)
    if col == 3:
        X, Y = v.p(fx_mid, y + 0.1, 0)
        place(c, FRONT["stand"][:-1], X - 1, Y + 1, mirror=True, alpha=150)
    if col == 4:
        X, Y = v.p(fx_mid - 0.2, 0.35, 0)
        place(c, FRONT["walk1"], X, Y, mirror=True)
    if col == 5:
        place(c, FRONT["stand"], 24, 29, mirror=True)
    # the door fades once the figure is through
    return c


def neighbor_sheet():
    fw, fh = 48, 32
    sheet = Canvas(fw * 6, fh * 5)
    foot_x, foot_y = 24, 29
    for row in range(4):
        back = row in (0, 3)
        mirror = row in (2, 3)
        poses = BACK if back else FRONT
        for col, key in enumerate(("stand", "walk1", "walk2")):
            cell = Canvas(fw, fh)
            place(cell, poses[key], foot_x, foot_y, mirror)
            sheet.blit(cell, col * fw, row * fh)
    for k, rows in enumerate(BENT):
        cell = Canvas(fw, fh)
        place(cell, rows, 25, 32)
        sheet.blit(cell, (3 + k) * fw, 0)
    for col in range(6):
        sheet.blit(door_frame(col), col * fw, 4 * fh)
    return sheet
