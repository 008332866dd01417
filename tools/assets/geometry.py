"""Screen geometry of the room, reproduced from the game's own rules.

Everything the pictures must line up with is computed here: the floor grid's
cell points, where each piece of furniture and each character is drawn, and
the room picture's place on the screen.  Coordinates are window pixels at a
given window scale; `logical` converts to the 240 x 192 picture grid.
"""
import math

N = 9
LOGICAL_W, LOGICAL_H = 240, 192
ROOM_W, ROOM_H = 240, 144          # size of room.png


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


class Screen:
    def __init__(self, scale):
        self.s = scale
        self.W, self.H = LOGICAL_W * scale, LOGICAL_H * scale
        self.cx, self.cy = self.W // 2, self.H // 2
        self.off_y = int(0.62 * self.cy)
        step = 11 * scale
        self.a0 = (round_half_away(step * math.sin(0.0)),
                   round_half_away(math.cos(0.0) * step * 0.33333333333333))
        self.a1 = (round_half_away(-(math.cos(0.0) * step)),
                   round_half_away(math.sin(0.0) * step * 0.33333333333333))

    def cell_to_screen(self, x, y):
        def wrap(v):
            f = math.floor(v)
            r = int(math.fmod(f, N))
            return v - (f - r)
        x, y = wrap(x), wrap(y)
        h = N // 2
        a0, a1 = self.a0, self.a1
        sx = int((a0[0] - a1[0]) * (x - h) + (0 + self.cx) + (a0[0] + a1[0]) * (y - h))
        sy = int((a0[1] - a1[1]) * (x - h) + (self.cy + self.off_y) + (a0[1] + a1[1]) * (y - h))
        return sx, sy

    def cell_to_screen_f(self, x, y):
        """Unwrapped, untruncated cell point (for drawing grid corners)."""
        h = N // 2
        a0, a1 = self.a0, self.a1
        sx = (a0[0] - a1[0]) * (x - h) + self.cx + (a0[0] + a1[0]) * (y - h)
        sy = (a0[1] - a1[1]) * (x - h) + (self.cy + self.off_y) + (a0[1] + a1[1]) * (y - h)
        return sx, sy

    def sprite_origin(self, pos, height_offset, frame_w, frame_h, snap=True):
        """Top-left window pixel of a sprite drawn on the grid, and its size."""
        s = self.s
        px, py = self.cell_to_screen(*pos)
        x = int(px)
        y = int(int(height_offset) + py)
        if snap:
            x = s * int(x / s)
            y = s * int(y / s)
        w, h = frame_w - frame_w % 2, frame_h - frame_h % 2
        return x - w * s / 2.0, y - h * s / 2.0, w, h

    def room_origin(self):
        """Top-left window pixel of room.png."""
        s = self.s
        cy = self.cy + self.off_y - int(0.258 * s * ROOM_H) - 1
        return self.cx - ROOM_W * s / 2.0, cy - ROOM_H * s / 2.0

    def to_room(self, sx, sy):
        """Window pixel -> room.png pixel coordinates (floats)."""
        ox, oy = self.room_origin()
        return (sx - ox) / self.s, (sy - oy) / self.s

    def cell_in_room(self, x, y):
        return self.to_room(*self.cell_to_screen_f(x, y))


S3 = Screen(3)
S2 = Screen(2)

# Furniture: id -> (name, sheet row, frame width, position, height offset in
# window pixels as a function of the scale, blocks)
def closet_offset(s):
    return -s - 0.16438 * 73 * s

OBJECTS = {
    1: ("radio", 0, 66, (7.65, 0.35), lambda s: 0.0),
    2: ("diary", 1, 66, (5.2, 3.76), lambda s: 0.0),
    3: ("shelf", 2, 66, (5.9, 0.6), lambda s: 1.0),
    4: ("waste bin", 4, 33, (0.2, 5.0), lambda s: 0.0),
    5: ("bed", 5, 66, (0.03, 1.25), lambda s: 0.0),
    6: ("school bag", 8, 33, (7.6, 7.0), lambda s: 0.0),
    7: ("closet", 6, 66, (6.7, 8.9), closet_offset),
    9: ("mirror", 3, 33, (1.48, 0.285), lambda s: 0.0),
}
# Frame widths of the sheet rows (rows 7 and 9 are used by the radio and the bed)
ROW_WIDTH = {0: 66, 1: 66, 2: 66, 3: 33, 4: 33, 5: 66, 6: 66, 7: 66, 8: 33, 9: 66}
ROW_H = 73
SHEET_COLS66 = 7
SHEET_W = 66 * SHEET_COLS66
SHEET_H = ROW_H * 10

CHILD_FRAME = (33, 73)
NEIGHBOR_FRAME = (48, 32)


def sprite_anchor(scr, pos, height_offset, frame_w, frame_h, snap=True):
    """Where, inside the frame, the floor point lands (frame pixel coords)."""
    ox, oy, w, h = scr.sprite_origin(pos, height_offset, frame_w, frame_h, snap)
    px, py = scr.cell_to_screen(*pos)
    return (px - ox) / scr.s, (py - oy) / scr.s


def frame_to_room(scr, pos, height_offset, frame_w, frame_h, snap=True):
    """Room-picture pixel of the frame's top-left corner."""
    ox, oy, w, h = scr.sprite_origin(pos, height_offset, frame_w, frame_h, snap)
    return scr.to_room(ox, oy)


if __name__ == "__main__":
    for scr in (S3, S2):
        print("scale", scr.s, "axes", scr.a0, scr.a1, "room origin", scr.room_origin(),
              "floor centre in room", scr.cell_in_room(4, 4))
        for oid, (name, row, fw, pos, ho) in OBJECTS.items():
            print("  %-10s frame top-left in room %s anchor %s" % (
                name, tuple(round(v, 2) for v in frame_to_room(scr, pos, ho(scr.s), fw, 73)),
                tuple(round(v, 2) for v in sprite_anchor(scr, pos, ho(scr.s), fw, 73))))
