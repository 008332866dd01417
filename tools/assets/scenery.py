"""Shared pieces of the ending pictures: skies, the estate, snow, figures."""
import math
import random
import numpy as np
import palette as P
from draw import Canvas, BAYER4

W, H = 160, 120


def fill_gradient(c, y0, y1, stops, x0=0, x1=None):
    """Dithered vertical gradient through palette colours between rows y0..y1."""
    x1 = c.w if x1 is None else x1
    n = len(stops) - 1
    ii = np.arange(x0, x1)
    for j in range(max(0, y0), min(c.h, y1)):
        t = (j - y0) / float(max(1, y1 - y0 - 1)) * n
        k = min(int(t), n - 1)
        f = t - k
        m = BAYER4[j % 4, ii % 4] < f
        row = c.a[j, x0:x1]
        row[m] = stops[k + 1]
        row[~m] = stops[k]


def stars(c, seed, count, y_max, t=0, colour=P.N8, dim=P.N5):
    rnd = random.Random(seed)
    for k in range(count):
        x, y = rnd.randrange(c.w), rnd.randrange(max(1, y_max))
        tw = (k * 7 + t) % 9
        c.put(x, y, dim if tw == 0 else colour if k % 3 else dim)


def estate(c, base_y, seed, far=True, lit=0.12, colour=None, window=P.W5):
    """A row of apartment blocks against the sky, a few windows lit."""
    rnd = random.Random(seed)
    colour = colour or (P.N1 if far else P.N0)
    x = -rnd.randrange(10)
    while x < c.w:
        bw = rnd.randrange(18, 34)
        bh = rnd.randrange(14, 30) if far else rnd.randrange(26, 46)
        c.rect(x, base_y - bh, bw, bh + 200, colour)
        for fy in range(base_y - bh + 3, base_y - 1, 4):
            for fx in range(x + 2, x + bw - 2, 3):
                if rnd.random() < lit:
                    c.put(fx, fy, window)
        x += bw + rnd.randrange(0, 4)


def snow(c, t, seed, n, wind=0.6, speed=0.9, y_min=0, y_max=None, colour=P.N8):
    y_max = c.h if y_max is None else y_max
    rnd = random.Random(seed)
    span = y_max - y_min
    for k in range(n):
        x0, y0 = rnd.uniform(0, c.w), rnd.uniform(0, span)
        sp = speed * rnd.uniform(0.6, 1.4)
        x = (x0 + wind * t * sp * 4 + math.sin(t * 0.5 + k) * 1.5) % c.w
        y = y_min + (y0 + t * sp * 4) % span
        c.put(x, y, colour if k % 4 else P.N6)


def moon(c, x, y, r, phase=0.55, colour=P.W6, sky=P.N1):
    c.ellipse(x, y, r, r, colour)
    if phase:
        c.ellipse(x + r * phase, y - r * 0.35, r * 0.9, r * 0.9, sky)


# ---------------------------------------------------------------- figures --
class Mask:
    """A boolean layer that shapes are stamped into, then painted with a rim."""

    def __init__(self, w=W, h=H):
        self.m = np.zeros((h, w), bool)
        self.w, self.h = w, h

    def disc(self, x, y, r):
        j0, j1 = max(0, int(y - r - 1)), min(self.h, int(y + r + 2))
        i0, i1 = max(0, int(x - r - 1)), min(self.w, int(x + r + 2))
        if j1 <= j0 or i1 <= i0:
            return
        jj, ii = np.mgrid[j0:j1, i0:i1]
        self.m[j0:j1, i0:i1] |= (ii + 0.5 - x) ** 2 + (jj + 0.5 - y) ** 2 <= r * r

    def limb(self, a, b, r0, r1=None):
        r1 = r0 if r1 is None else r1
        n = int(max(abs(b[0] - a[0]), abs(b[1] - a[1]))) + 1
        for k in range(n + 1):
            t = k / float(n)
            self.disc(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, r0 + (r1 - r0) * t)

    def poly(self, pts):
        tmp = Canvas(self.w, self.h)
        tmp.poly(pts, P.WHITE)
        self.m |= tmp.a[:, :, 3] > 0

    def paint(self, c, body, rim=None, light=(1, 0), outline=None):
        m = self.m
        if outline is not None:
            ring = np.zeros_like(m)
            ring[1:, :] |= m[:-1, :]
            ring[:-1, :] |= m[1:, :]
            ring[:, 1:] |= m[:, :-1]
            ring[:, :-1] |= m[:, 1:]
            c.a[ring & ~m] = outline
        c.a[m] = body
        if rim is not None:
            dx, dy = light
            sh = np.zeros_like(m)
            ys, ye = max(0, -dy), m.shape[0] - max(0, dy)
            xs, xe = max(0, -dx), m.shape[1] - max(0, dx)
            sh[ys:ye, xs:xe] = m[ys + dy:ye + dy, xs + dx:xe + dx]
            c.a[m & ~sh] = rim


def child_sitting(mk, x, y, s=1.0, head_down=0.0):
    """A small child sitting on the floor, side view facing right; (x, y) the seat."""
    hx, hy = x + 3 * s + head_down * 2, y - 19 * s + head_down * 2
    mk.disc(hx, hy, 5.2 * s)                             # head
    mk.limb((x + 1 * s, y - 12 * s), (x, y - 2 * s), 4 * s, 4.5 * s)   # back
    mk.limb((x + 1, y - 2 * s), (x + 9 * s, y - 5 * s), 2.6 * s)       # thigh, knee up
    mk.limb((x + 9 * s, y - 5 * s), (x + 12 * s, y), 2.2 * s)          # shin
    mk.limb((x + 2 * s, y - 11 * s), (x + 8 * s, y - 7 * s), 1.6 * s)  # arm to the knee
    return hx, hy


def child_standing(mk, x, y, s=1.0, facing=1, hair=0):
    hx, hy = x, y - 26 * s
    mk.disc(hx, hy, 5.4 * s)
    mk.disc(hx - facing * (1 + hair) * s, hy - 1 * s, 5.0 * s)
    mk.limb((x, y - 20 * s), (x, y - 10 * s), 4.2 * s, 4.0 * s)
    mk.limb((x - 1.5 * s, y - 10 * s), (x - 2 * s, y), 1.8 * s)
    mk.limb((x + 1.5 * s, y - 10 * s), (x + 2 * s, y), 1.8 * s)
    mk.limb((x - 3.5 * s, y - 18 * s), (x - 4 * s, y - 11 * s), 1.4 * s)
    mk.limb((x + 3.5 * s, y - 18 * s), (x + 4 * s, y - 11 * s), 1.4 * s)
    return hx, hy


def mother_standing(mk, x, y, s=1.0, arms_out=0.0):
    """An adult woman in a long coat, front view; (x, y) between the feet."""
    hx, hy = x, y - 52 * s
    mk.disc(hx, hy, 5.5 * s)
    mk.poly([(hx - 6 * s, hy - 1 * s), (hx + 6 * s, hy - 1 * s), (hx + 7 * s, hy + 10 * s),
             (hx - 7 * s, hy + 10 * s)])                               # hair to the shoulders
    mk.poly([(x - 7 * s, y - 44 * s), (x + 7 * s, y - 44 * s), (x + 10 * s, y - 12 * s),
             (x - 10 * s, y - 12 * s)])                                # coat
    mk.limb((x - 4 * s, y - 12 * s), (x - 4 * s, y), 2 * s)
    mk.limb((x + 4 * s, y - 12 * s), (x + 4 * s, y), 2 * s)
    ax = 8 + arms_out * 8
    mk.limb((x - 7 * s, y - 42 * s), (x - ax * s, y - (24 + arms_out * 8) * s), 2 * s)
    mk.limb((x + 7 * s, y - 42 * s), (x + ax * s, y - (24 + arms_out * 8) * s), 2 * s)
    return hx, hy


def mother_running(mk, x, y, phase, s=1.0):
    """Side view facing right, leaning forward; phase 0..1 of the stride."""
    lean = 6 * s
    hx, hy = x + lean, y - 50 * s
    mk.disc(hx, hy, 5.5 * s)
    mk.poly([(hx - 7 * s, hy - 2 * s), (hx + 3 * s, hy - 4 * s), (hx - 2 * s, hy + 10 * s),
             (hx - 10 * s, hy + 8 * s)])                               # hair streaming back
    mk.poly([(x + lean - 6 * s, y - 42 * s), (x + lean + 4 * s, y - 42 * s), (x + 6 * s, y - 14 * s),
             (x - 8 * s, y - 12 * s)])
    a = math.sin(phase * 2 * math.pi)
    mk.limb((x, y - 14 * s), (x + 9 * a * s, y - 2 * s), 2 * s)
    mk.limb((x + 9 * a * s, y - 2 * s), (x + 11 * a * s, y), 1.8 * s)
    mk.limb((x - 2 * s, y - 14 * s), (x - 9 * a * s, y - 3 * s), 2 * s)
    mk.limb((x - 9 * a * s, y - 3 * s), (x - 12 * a * s, y - 1 * s), 1.8 * s)
    mk.limb((x + lean, y - 40 * s), (x + lean + 10 * s, y - 30 * s), 1.8 * s)
    mk.limb((x + lean + 10 * s, y - 30 * s), (x + lean + 16 * s, y - 34 * s), 1.6 * s)
    return hx, hy


def mother_kneeling(mk, x, y, s=1.0, hug=1.0):
    """Kneeling, facing right, arms reaching forward to hold someone."""
    hx, hy = x + 4 * s, y - 34 * s
    mk.disc(hx, hy, 5.5 * s)
    mk.poly([(hx - 6 * s, hy - 1 * s), (hx + 5 * s, hy - 3 * s), (hx + 4 * s, hy + 9 * s),
             (hx - 8 * s, hy + 9 * s)])
    mk.poly([(x - 6 * s, y - 27 * s), (x + 6 * s, y - 27 * s), (x + 4 * s, y - 8 * s),
             (x - 9 * s, y - 8 * s)])
    mk.limb((x - 6 * s, y - 8 * s), (x + 6 * s, y - 2 * s), 3 * s)      # thigh
    mk.limb((x - 8 * s, y - 2 * s), (x + 6 * s, y - 1 * s), 2.4 * s)    # shin on the floor
    reach = 8 + hug * 6
    mk.limb((x + 4 * s, y - 25 * s), (x + reach * s, y - 18 * s), 2 * s)
    mk.limb((x + reach * s, y - 18 * s), (x + (reach + 4 - hug * 6) * s, y - 24 * s), 1.8 * s)
    return hx, hy
