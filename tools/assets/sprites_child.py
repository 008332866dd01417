"""The child, as hand-placed pixel maps.

Each figure is a list of strings, one character per pixel, feet on the last
row.  The dark outline is added afterwards around the whole silhouette, so
the maps hold only fills (plus a few inner lines marked "o").
Facing right maps are mirrored for the two left-facing rows.
"""
import draw as D
import palette as P

KEYS = {
    "o": P.INK, "h": P.B_HAIR, "H": P.P1, "s": P.S1, "S": P.S2, "e": P.INK,
    "k": P.R3, "p": P.N7, "P": P.N6, "q": P.N5, "Q": P.N4, "f": P.N8,
    "d": P.R2, "D": P.CREAM, "l": P.N5,
}

BLANK = "............."

# The parts the poses share, top to bottom.  Every pose is 13 columns wide.
HAIR = [
    "....hhhhh....",
    "...hhhhhhh...",
    "..hhhhhhhhh..",
    "..hHhhhhhhh..",
]
ARMS_DOWN = [
    "...pppppPp...",
    "..ppppppPPp..",
    "..sppppppPs..",
    "..s.pppppPs..",
]
WAIST = "....ppppPp..."
LEGS = [
    "...qqqqqqq...",
    "...qqq.qqQ...",
    "...qqq.qqQ...",
    "...qq...qQ...",
]
TOES_OUT = ["...ff...ff...", "..fff...fff.."]
HEELS = ["...ff...ff...", "...ff...ff..."]
# Sitting on the floor: the thighs, then the feet as seen from the front or the back.
SEAT = ["..qqqqqqqqqQ.", ".qqqqqqqqqqQ."]


def face(eyes="e"):
    """The head seen from the front; eyes "o" closes them."""
    return HAIR + [
        "..hhhhshshh..",
        "..hhhssssss..",
        "..hhss" + eyes + "Ss" + eyes + "s..",
        "...hsssssS...",
        "....sssSs....",
    ]


def nape(rows=5):
    """The head seen from behind; fewer rows leave the neck to the pose."""
    return HAIR + [
        "..hhhhhhhhh..",
        "..hhhhhhhhs..",
        "..hhhhhhhss..",
        "...hhhhhhs...",
        "....hhhhS....",
    ][:rows]


def walking(head, arm_forward, legs):
    """A walking frame: one arm swings out on the side given ("left" or "right"), legs as given."""
    far = ".sppppppPPs.." if arm_forward == "left" else "..spppppPPps."
    return head + ["...pppppPp...", "..ppppppPPp..", far, ".s..ppppPp.s.", WAIST] + legs


def sitting(head, lap, feet):
    """Seated on the floor, 20 rows in all: blank rows above the head fill what it and the lap leave."""
    top = [BLANK] * (20 - len(head) - len(lap) - 4)
    return top + head + lap + SEAT + [feet, BLANK]


# Facing down-right (toward the viewer), standing and the two walking frames.
FRONT = {
    "stand": face() + ARMS_DOWN + [WAIST] + LEGS + TOES_OUT,
    "walk1": walking(face(), "left", [
        "...qqqqqqq...",
        "...qqq.qqQ...",
        "..qqq...qQQ..",
        "..qq.....QQ..",
        ".fff.....ff..",
        "..........ff.",
    ]),
    "walk2": walking(face(), "right", [
        "...qqqqqqq...",
        "...qqq.qqQ...",
        "...qqQ..qqQ..",
        "...qQ....qQQ.",
        "...ff.....fff",
        "..ff.........",
    ]),
}

# Facing up-right (away from the viewer).
BACK = {
    "stand": nape() + ARMS_DOWN + [WAIST] + LEGS + HEELS,
    "walk1": walking(nape(), "left", [
        "...qqqqqqq...",
        "...qqq.qqQ...",
        "...qqq..qQQ..",
        "...qq....QQ..",
        "...ff....ff..",
        "..........ff.",
    ]),
    "walk2": walking(nape(), "right", [
        "...qqqqqqq...",
        "..qqq..qqQ...",
        "..qqQ...qQ...",
        "..qQ....qQ...",
        ".ff.....ff...",
        ".........ff..",
    ]),
}

FRONT_FEET = ".fff.....fff."
BACK_FEET = ".ff.......ff."
DIARY_OPEN = ["..ppppppPPp..", "..ppsDDDDDs..", "..pdDDoDDDd.."]
DIARY_BEHIND = ["..ppppppPPp..", ".DppppppPPD..", ".dsppppppsd.."]

# The seventh day: the child sits on the floor with the diary (columns 3-6).
FRONT_DIARY = [
    # 3: sitting down, the diary held shut
    sitting(face(), ["...pppppPp...", "..ppppddddp..", "..ppppddddP..", "..ppssddddsP."], FRONT_FEET),
    # 4: the diary opened on the knees
    sitting(face(), ["...pppppPp..."] + DIARY_OPEN, FRONT_FEET),
    # 5: head bowed over the page
    sitting(HAIR + ["..hhhhhhhhh..", "..hhhhshshh..", "...hhsssss...", "...pssssSp...", "..ppppppPPp.."],
            DIARY_OPEN, FRONT_FEET),
    # 6: the diary hugged, eyes closed
    sitting(face("o"), ["...pdddddp...", "..ppddddddp..", "..psdddddsP..", "..ppssppssP.."], FRONT_FEET),
]

BACK_DIARY = [
    sitting(nape(), ["...pppppPp...", "..ppppppPPp..", "..ppppppPPd..", "..sppppppsd.."], BACK_FEET),
    sitting(nape(), ["...pppppPp..."] + DIARY_BEHIND, BACK_FEET),
    sitting(nape(2) + ["...hhhhhhs...", "...pphhhpp...", "..ppppppPPp.."], DIARY_BEHIND, BACK_FEET),
    sitting(nape(), ["...pppppPp...", "..spppppPPs..", "..ssppppPss..", "..pppppppPP.."], BACK_FEET),
]

# Poses used inside the furniture sheet (all seen from behind, facing up-right).
BACK_POSES = {
    "crouch": nape(4) + [   # crouched at the radio, one hand on it
        "...pphhhSpp..",
        "..ppppppPPps.",
        "..pppppppPPs.",
        "..qqqqqqqqQ..",
        ".qqqqqqqqqQQ.",
        ".ff......fff.",
    ],
    "lift": nape() + [      # arms forward, holding something at chest height
        "...pppppPpss.",
        "..ppppppPPps.",
        "..ppppppPPp..",
        "..ppppppPPp..",
        WAIST,
    ] + LEGS + HEELS,
    "up": [                 # arms raised above the head
        "..s.......s..",
        "..ss.....ss..",
        "..sp.hhh.ps..",
        "...phhhhhp...",
        "..phhhhhhhp..",
        "..hHhhhhhhh..",
        "..hhhhhhhhh..",
        "..hhhhhhhhs..",
        "..hhhhhhhss..",
        "...hhhhhhs...",
        "...phhhhSp...",
        "...pppppPp...",
        "..ppppppPPp..",
        "..ppppppPPp..",
        WAIST,
        "...qqqqqqq...",
        "...qqq.qqQ...",
        "...qq...qQ...",
    ] + TOES_OUT,
    "drop": [BLANK] + nape(2) + [   # arms swung down, leaning forward
        "...hhhhhhss..",
        "...phhhhhSp..",
        "..ppppppPPps.",
        "..ppppppPPps.",
        "..ppppppPPp..",
        WAIST,
    ] + LEGS + ["...qq...qQ..."] + TOES_OUT,
    "reach": [BLANK, BLANK] + nape(2) + [   # reaching forward and down (for the diary on the table)
        "...hhhhhhss..",
        "...phhhhSpps.",
        "..ppppppPPpss",
        "..ppppppPPp..",
        WAIST,
    ] + LEGS + ["...qq...qQ..."] + TOES_OUT,
    "hold": nape() + [      # the diary held to the chest
        "...pppppPpd..",
        "..ppppppPPdd.",
        "..ppppppPsdd.",
        "..s.pppppPd..",
        WAIST,
    ] + LEGS + TOES_OUT,
    "push1": nape(4) + [    # both hands against something in front
        "....hhhhSss..",
        "...pppppPpps.",
        "..ppppppPPp..",
        "..ppppppPPp..",
        "..ppppppPPp..",
        WAIST,
    ] + LEGS + TOES_OUT,
    "push2": [    # leaning into it
        BLANK,
        "......hhhhh..",
        ".....hhhhhhh.",
        "....hhhhhhhhh",
        "....hHhhhhhhh",
        "....hhhhhhhhs",
        "....hhhhhhhss",
        "....phhhhhhs.",
        "...pppphhhSss",
        "..ppppppPPps.",
        "..ppppppPPp..",
        "..pppppPPp...",
        "...ppppPp....",
        "..qqqqqqq....",
        "..qqq.qqQ....",
        ".qqq...qQ....",
        ".qq....qQ....",
        "qq.....qQ....",
        "ff.....ff....",
        "f......fff...",
    ],
    "push3": [    # leaning hard, back foot far behind
        BLANK,
        BLANK,
        ".......hhhhh.",
        "......hhhhhhh",
        ".....hhhhhhhh",
        ".....hHhhhhhh",
        ".....hhhhhhhs",
        ".....hhhhhhss",
        "....pphhhhSss",
        "...ppppppPps.",
        "..ppppppPPp..",
        "..pppppPPp...",
        "..ppppPPp....",
        ".qqqqqqq.....",
        ".qqq.qqQ.....",
        "qqq...qQ.....",
        "qq....qQ.....",
        "q.....qQ.....",
        "f.....ff.....",
        "f.....fff....",
    ],
}


def place(canvas, rows, foot_x, foot_y, mirror=False):
    """Draw a figure of the child so that the middle of its feet stands on (foot_x, foot_y)."""
    D.place(canvas, rows, KEYS, P.INK, foot_x, foot_y, mirror)


def character_sheet():
    """character1.png: 7 columns x 4 rows of 33 x 73 frames."""
    fw, fh = 33, 73
    sheet = D.Canvas(fw * 7, fh * 4)
    # the floor point is the left edge of column 16, between rows 35 and 36
    foot_x, foot_y = 16, 36
    for row in range(4):
        back = row in (0, 3)
        mirror = row in (2, 3)
        poses = BACK if back else FRONT
        diary = BACK_DIARY if back else FRONT_DIARY
        frames = [poses["stand"], poses["walk1"], poses["walk2"]] + diary
        for col, rows in enumerate(frames):
            cell = D.Canvas(fw, fh)
            place(cell, rows, foot_x, foot_y, mirror)
            sheet.blit(cell.crop(0, 0, 32, 72), col * fw, row * fh)
    return sheet
