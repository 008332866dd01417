"""The two ending picture sequences and their delay scripts.

Bad: the window left open, the balcony, the doll left on the rail, snow.
True: the child reading by the window, the door opening, the mother, dawn.
All pictures of a sequence are 160 x 120.  The true script stops three times,
once for each block of the mother's speech.
"""
import math
import numpy as np
import palette as P
from draw import Canvas
import scenery as S

W, H = S.W, S.H
NIGHT = [P.N0, P.N1, P.N2, P.N3]


# ----------------------------------------------------------------- bad ----
def open_window(t):
    """Inside the dark room: the sash pushed open, curtains lifting."""
    c = Canvas(W, H, P.N0)
    wx0, wx1, wy0, wy1 = 40, 120, 14, 92
    S.fill_gradient(c, wy0, wy1, NIGHT, wx0, wx1)
    S.stars(c, 11, 26, 50, t)
    S.moon(c, 98, 30, 7, sky=P.N1)
    S.estate(c, wy1, 5, far=True, lit=0.10)
    sub = c.crop(0, 0, W, H)
    c.a[:, :wx0] = P.N0
    c.a[:, wx1:] = P.N0
    c.a[:wy0, :] = P.N0
    c.a[wy1:, :] = P.N1
    # frame: the right sash stands open, the left one is shut
    c.rect(wx0 - 3, wy0 - 3, wx1 - wx0 + 6, 3, P.N4)
    c.rect(wx0 - 3, wy1, wx1 - wx0 + 6, 4, P.N4)
    c.rect(wx0 - 3, wy0, 3, wy1 - wy0, P.N4)
    c.rect(wx1, wy0, 3, wy1 - wy0, P.N4)
    c.rect(wx0, wy0, 40, wy1 - wy0, P.N2)
    c.blit(sub.crop(wx0 + 2, wy0 + 2, 36, wy1 - wy0 - 4), wx0 + 2, wy0 + 2)
    for j in range(wy0 + 2, wy1 - 2):
        for i in range(wx0 + 2, wx0 + 38):
            if (i + j) % 5 == 0:
                c.put(i, j, P.N3)
    c.rect(wx0 + 38, wy0, 3, wy1 - wy0, P.N5)
    # floor and the light that falls on it
    c.rect(0, wy1 + 4, W, H - wy1 - 4, P.P1)
    for j in range(wy1 + 4, H):
        for i in range(80 + (j - wy1) // 2, 124 + (j - wy1)):
            if 0 <= i < W and (i + j) % 2 == 0:
                c.put(i, j, P.P2)
    # the curtains, blown into the room
    for side in (-1, 1):
        for j in range(wy0 - 6, wy1 + 18):
            k = (j - wy0 + 6) / float(wy1 + 24 - wy0)
            sway = (math.sin(t * 0.8 + j * 0.09 + side) * 0.5 + 0.5) * (10 + 16 * k)
            width = 12 + int(sway) if side > 0 else 10 + int(sway * 0.4)
            for i in range(width):
                x = wx0 - 14 + i if side < 0 else wx1 - int(sway) + i
                fold = (i + int(sway * 0.3)) % 5
                c.put(x, j, P.P2 if fold else P.P1)
    c.rect(wx0 - 16, wy0 - 8, wx1 - wx0 + 32, 2, P.N5)
    return c


def balcony(t, child=True, doll_on_rail=False, snow_n=0, star_fall=None):
    c = Canvas(W, H)
    S.fill_gradient(c, 0, 86, NIGHT)
    S.stars(c, 23, 40, 60, t)
    S.moon(c, 128, 22, 8)
    if star_fall is not None:
        for k in range(8):
            x, y = 20 + star_fall * 14 + k, 16 + star_fall * 5 + k * 0.35
            c.put(x, y, P.N8 if k > 4 else P.N6)
    S.estate(c, 96, 9, far=True, lit=0.08)
    S.estate(c, 108, 31, far=False, lit=0.10)
    # balcony floor and rail
    c.rect(0, 98, W, 22, P.N2)
    c.rect(0, 98, W, 1, P.N4)
    c.rect(0, 70, W, 3, P.N4)
    c.rect(0, 73, W, 1, P.N2)
    for x in range(4, W, 9):
        c.rect(x, 74, 2, 24, P.N3)
    if child:
        body = S.Mask()
        S.child_standing(body, 80, 116, 1.55, facing=1, hair=int(t) % 2)
        body.paint(c, P.N5, rim=P.N7, light=(1, -1), outline=P.INK)
        hair = S.Mask()
        hair.disc(80, 116 - 26 * 1.55, 5.4 * 1.55)
        hair.disc(80 - (1 + int(t) % 2) * 1.55, 116 - 27 * 1.55, 5.0 * 1.55)
        hair.paint(c, P.B_HAIR, rim=P.N4, light=(1, -1))
    if doll_on_rail:
        doll(c, 106, 70, 1.0)
    if snow_n:
        S.snow(c, t, 77, snow_n, wind=0.8, speed=0.6, y_max=H)
    return c


def doll(c, x, y, s):
    """The rag doll sitting on a ledge, seen from behind-right; (x, y) the seat."""
    c.ellipse(x, y - 10 * s, 4 * s, 4 * s, P.CREAM)
    c.rect(int(x - 3 * s), int(y - 7 * s), int(6 * s), int(7 * s), P.R2)
    c.put(int(x + 2 * s), int(y - 11 * s), P.INK)
    c.rect(int(x - 4 * s), int(y - 1 * s), int(3 * s), int(3 * s), P.CREAM)


def rail_closeup(t, hand=True, snow_n=0, snow_cap=0):
    c = Canvas(W, H)
    S.fill_gradient(c, 0, 110, [P.N1, P.N2, P.N3, P.N4])
    S.stars(c, 41, 30, 50, t)
    S.estate(c, 104, 12, far=True, lit=0.09, colour=P.N2)
    c.rect(0, 78, W, 10, P.N5)
    c.rect(0, 78, W, 2, P.N7)
    c.rect(0, 88, W, 32, P.N3)
    for x in range(0, W, 16):
        c.rect(x, 88, 3, 32, P.N4)
    # the doll, bigger
    x, y = 80, 78
    c.ellipse(x, y - 24, 9, 9, P.CREAM)
    c.ellipse(x - 4, y - 26, 2, 2, P.N8)
    c.rect(x - 7, y - 16, 14, 16, P.R2)
    c.rect(x - 7, y - 16, 3, 16, P.R1)
    c.rect(x - 10, y - 2, 6, 5, P.CREAM)
    c.rect(x + 4, y - 2, 6, 5, P.CREAM)
    c.put(x + 4, y - 25, P.INK)
    c.put(x - 1, y - 25, P.INK)
    c.rect(x - 1, y - 20, 3, 1, P.R3)
    if hand:
        arm = S.Mask()
        arm.limb((W + 6, y - 34), (x + 20, y - 14), 6, 5)
        arm.paint(c, P.N6, rim=P.N7, light=(0, -1), outline=P.INK)
        hand_m = S.Mask()
        hand_m.disc(x + 14, y - 12, 4.2)
        hand_m.disc(x + 11, y - 10, 2.4)
        hand_m.paint(c, P.S1, rim=P.S2, light=(0, 1), outline=P.INK)
    if snow_cap:
        c.ellipse(x, y - 32, 6 + snow_cap, 1 + snow_cap * 0.5, P.N8)
        for i in range(0, W, 3):
            for k in range(min(snow_cap, 3)):
                c.put(i, 77 - k, P.N8 if (i // 3 + k) % 3 else P.N7)
    if snow_n:
        S.snow(c, t, 90, snow_n, wind=0.9, speed=0.5)
    return c


def bad_pictures():
    pics = []
    for k in range(8):
        pics.append(open_window(k * 0.9))
    for k in range(8):
        pics.append(balcony(k, child=True, star_fall=(k - 3) if 3 <= k <= 7 else None))
    for k in range(8):
        pics.append(rail_closeup(k, hand=k < 5, snow_n=0))
    for k in range(8):
        pics.append(balcony(8 + k, child=False, doll_on_rail=True, snow_n=6 + k * 7))
    for k in range(8):
        pics.append(rail_closeup(16 + k, hand=False, snow_n=40 + k * 4, snow_cap=min(k // 2 + 1, 4)))
    return pics


def bad_script():
    frames = [24] * 8 + [30] * 8 + [34] * 8 + [30] * 8 + [36] * 7 + [60]
    return [("%02d %d" % (i + 1, n)) for i, n in enumerate(frames)]


# ---------------------------------------------------------------- true ----
ROOM_BG = P.N0


def room_by_window(t, dawn=0.0, snow_n=14, door=0.0, mother=None, boy="read", sun=None):
    """The child's room from its middle: the window on the right, the door on
    the left; dawn 0..1 lightens the sky."""
    c = Canvas(W, H, ROOM_BG)
    # wall and floor
    c.rect(0, 0, W, 84, P.N1)
    c.rect(0, 84, W, H - 84, P.P1)
    c.rect(0, 84, W, 1, P.W1)
    # window
    wx0, wx1, wy0, wy1 = 96, 150, 18, 70
    skies = [NIGHT,
             [P.N1, P.N2, P.P2, P.P3],
             [P.N2, P.P2, P.P4, P.W5],
             [P.P2, P.P4, P.W5, P.W6]]
    k = min(int(dawn * 3), 2)
    f = dawn * 3 - k
    stops = skies[k] if f < 0.5 else skies[k + 1]
    S.fill_gradient(c, wy0, wy1, stops, wx0, wx1)
    if dawn < 0.5:
        star = Canvas(W, H)
        S.stars(star, 5, 18, wy1, t)
        for (j, i) in zip(*np.nonzero(star.a[:, :, 3])):
            if wx0 < i < wx1 and wy0 < j < wy1:
                c.a[j, i] = star.a[j, i]
    if sun is not None:
        c.ellipse(109, wy1 - 10 - sun, 7, 7, P.W6)
        c.ellipse(109, wy1 - 10 - sun, 5, 5, P.CREAM)
    sky_view = c.crop(wx0, wy0, wx1 - wx0, wy1 - wy0)
    roofs = Canvas(sky_view.w, sky_view.h)
    S.estate(roofs, sky_view.h + 14, 3, far=True, lit=0.1 * (1 - dawn), colour=P.N1 if dawn < 0.6 else P.P2)
    sky_view.blit(roofs, 0, 0)
    if snow_n:
        S.snow(sky_view, t, 15, snow_n, wind=0.4, speed=0.4)
    c.blit(sky_view, wx0, wy0)
    c.rect(wx0 - 3, wy0 - 3, wx1 - wx0 + 6, 3, P.N4)
    c.rect(wx0 - 3, wy1, wx1 - wx0 + 6, 3, P.N4)
    c.rect(wx0 - 3, wy0, 3, wy1 - wy0, P.N4)
    c.rect(wx1, wy0, 3, wy1 - wy0, P.N4)
    c.rect((wx0 + wx1) // 2 - 1, wy0, 3, wy1 - wy0, P.N4)
    # light from the window on the floor
    glow = P.N2 if dawn < 0.4 else (P.P2 if dawn < 0.8 else P.W2)
    for j in range(86, H):
        for i in range(wx0 - (j - 86), wx1 - (j - 86) // 3):
            if 0 <= i < W and (i + j) % 2 == 0:
                c.put(i, j, glow)
    # the door on the left, opening toward the viewer
    dx0, dx1, dy0 = 14, 40, 26
    c.rect(dx0 - 2, dy0 - 2, dx1 - dx0 + 4, 84 - dy0 + 2, P.N2)
    if door > 0:
        c.rect(dx0, dy0, dx1 - dx0, 84 - dy0, P.W6)
        c.rect(dx0 + 2, dy0 + 2, dx1 - dx0 - 4, 84 - dy0 - 2, P.W5)
        # the wedge of corridor light across the floor
        spread = door
        for j in range(84, H):
            a = dx0 + (j - 84) * (0.3 + 1.2 * spread)
            b = dx1 + (j - 84) * (1.4 + 2.6 * spread)
            for i in range(int(a), int(min(W, b))):
                if (i * 3 + j) % 4 != 0:
                    c.put(i, j, P.W3 if (i + j) % 2 else P.W2)
        leaf = int((dx1 - dx0) * (1 - door))
        c.rect(dx0, dy0, leaf, 84 - dy0, P.W2)
        c.rect(dx0 + leaf - 1, dy0, 1, 84 - dy0, P.W3)
    else:
        c.rect(dx0, dy0, dx1 - dx0, 84 - dy0, P.W1)
        c.put(dx1 - 4, 58, P.W4)
    mk = S.Mask()
    if boy == "read":
        S.child_sitting(mk, 100, 100, 1.0, head_down=1.0)
    elif boy == "look":
        S.child_sitting(mk, 100, 100, 1.0, head_down=-0.6)
    elif boy == "held":
        pass
    elif boy == "together":
        S.child_sitting(mk, 112, 100, 1.0, head_down=-0.3)
    lit = P.W4 if door > 0 else P.N3
    if mother is not None:
        kind, x, y, p = mother
        if kind == "door":
            S.mother_standing(mk, x, y, 1.0, arms_out=p)
        elif kind == "run":
            S.mother_running(mk, x, y, p)
        elif kind == "kneel":
            S.mother_kneeling(mk, x, y, 1.0, hug=p)
            S.child_sitting(mk, x + 14, 100, 1.0, head_down=-0.2)
        elif kind == "sit":
            mk.disc(x + 2, y - 34, 5.5)
            mk.poly([(x - 6, y - 27), (x + 6, y - 27), (x + 8, y - 2), (x - 9, y - 2)])
            mk.poly([(x - 4, y - 35), (x + 6, y - 36), (x + 5, y - 24), (x - 7, y - 25)])
            mk.limb((x + 5, y - 24), (x + 18, y - 20), 2)
            mk.limb((x - 8, y - 3), (x + 10, y - 1), 3)
    light = (-1, 0) if door > 0 else (1, -1)
    mk.paint(c, P.INK if dawn < 0.6 else P.W0, rim=lit if dawn < 0.6 else P.W5, light=light)
    if boy in ("read", "look") and mother is None:
        # the open diary on the knees catches the moonlight
        c.rect(104, 92, 6, 2, P.CREAM)
        c.put(106, 92, P.N6)
    return c


def true_pictures():
    pics = []
    for k in range(10):                       # 01-10 reading by the window
        pics.append(room_by_window(k, boy="read" if k < 8 else "look"))
    for k in range(8):                        # 11-18 the door opens
        d = min(1.0, (k + 1) / 6.0)
        m = ("door", 27, 84, 0.0) if k >= 4 else None
        pics.append(room_by_window(10 + k, door=d, mother=m, boy="look"))
    for k in range(12):                       # 19-30 she runs to him and holds him
        if k < 6:
            m = ("run", 34 + k * 10, 100, (k % 3) / 3.0)
            pics.append(room_by_window(18 + k, door=1.0, mother=m, boy="look"))
        else:
            m = ("kneel", 86, 100, min(1.0, (k - 5) / 3.0))
            pics.append(room_by_window(18 + k, door=1.0, mother=m, boy="held"))
    for k in range(12):                       # 31-42 together, the sky lightens
        dawn = k / 11.0 * 0.55
        pics.append(room_by_window(30 + k, dawn=dawn, snow_n=max(0, 14 - k * 2),
                                   mother=("sit", 96, 100, 0), boy="together"))
    for k in range(18):                       # 43-60 the first sunrise
        dawn = 0.55 + k / 17.0 * 0.45
        pics.append(room_by_window(42 + k, dawn=dawn, snow_n=0, mother=("sit", 96, 100, 0),
                                   boy="together", sun=k * 1.2 - 4))
    return pics


# frame counts per picture and the three stops (picture number, frames shown
# before the stop) that the mother's three blocks of speech fill
TRUE_STOPS = {18: 60, 30: 70, 42: 60}


def true_script():
    lines = []
    counts = [30] * 10 + [22] * 8 + [14] * 6 + [22] * 6 + [40] * 12 + [34] * 17 + [90]
    for i, n in enumerate(counts):
        pid = i + 1
        if pid in TRUE_STOPS:
            lines.append("%02d 停止" % pid)
            lines.append(" %d" % TRUE_STOPS[pid])
        else:
            lines.append("%02d %d" % (pid, n))
    return lines
