"""A small pixel-art canvas: RGBA numpy buffer with exact, integer rasterising."""
import math
import numpy as np
from PIL import Image

BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16.0 + 1 / 32.0


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.a = np.zeros((h, w, 4), np.uint8)
        if fill[3]:
            self.a[:, :] = fill

    # -- basic pixels ---------------------------------------------------
    def put(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            if c[3] == 255 or c[3] == 0:
                if c[3]:
                    self.a[y, x] = c
            else:
                self._blend(y, x, c)

    def _blend(self, y, x, c):
        src_a = c[3] / 255.0
        dst = self.a[y, x].astype(float)
        dst_a = dst[3] / 255.0
        out_a = src_a + dst_a * (1 - src_a)
        if out_a <= 0:
            return
        rgb = (np.array(c[:3], float) * src_a + dst[:3] * dst_a * (1 - src_a)) / out_a
        self.a[y, x] = [int(round(v)) for v in rgb] + [int(round(out_a * 255))]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return tuple(int(v) for v in self.a[y, x])
        return (0, 0, 0, 0)

    def rect(self, x, y, w, h, c):
        if c[3] == 0:
            return
        x0, y0 = max(0, int(x)), max(0, int(y))
        x1, y1 = min(self.w, int(x + w)), min(self.h, int(y + h))
        if x1 <= x0 or y1 <= y0:
            return
        if c[3] == 255:
            self.a[y0:y1, x0:x1] = c
        else:
            for j in range(y0, y1):
                for i in range(x0, x1):
                    self._blend(j, i, c)

    def hline(self, x0, x1, y, c):
        for i in range(int(min(x0, x1)), int(max(x0, x1)) + 1):
            self.put(i, y, c)

    def vline(self, x, y0, y1, c):
        for j in range(int(min(y0, y1)), int(max(y0, y1)) + 1):
            self.put(x, j, c)

    def line(self, x0, y0, x1, y1, c):
        x0, y0, x1, y1 = int(round(x0)), int(round(y0)), int(round(x1)), int(round(y1))
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def iso_line(self, x0, y0, x1, y1, c):
        """A line drawn column by column (clean 3:1 stair steps for the floor)."""
        if abs(x1 - x0) < abs(y1 - y0):
            self.line(x0, y0, x1, y1, c)
            return
        if x1 < x0:
            x0, y0, x1, y1 = x1, y1, x0, y0
        for i in range(int(math.floor(x0)), int(math.ceil(x1))):
            t = (i + 0.5 - x0) / (x1 - x0) if x1 != x0 else 0
            if 0 <= t <= 1:
                self.put(i, math.floor(y0 + (y1 - y0) * t), c)

    # -- filled shapes --------------------------------------------------
    def _spans(self, pts):
        n = len(pts)
        ys = [p[1] for p in pts]
        j0, j1 = max(0, int(math.floor(min(ys)))), min(self.h - 1, int(math.ceil(max(ys))))
        for j in range(j0, j1 + 1):
            yc = j + 0.5
            xs = []
            for k in range(n):
                (xa, ya), (xb, yb) = pts[k], pts[(k + 1) % n]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                i0 = int(math.ceil(xs[k] - 0.5))
                i1 = int(math.ceil(xs[k + 1] - 0.5))
                if i1 > i0:
                    yield j, i0, i1

    def poly(self, pts, c):
        for j, i0, i1 in self._spans(pts):
            self.rect(i0, j, i1 - i0, 1, c)

    def poly_dither(self, pts, c1, c2, t):
        """Fill with c2 over c1 in an ordered-dither pattern of density t."""
        for j, i0, i1 in self._spans(pts):
            i0, i1 = max(0, i0), min(self.w, i1)
            if i1 > i0:
                ii = np.arange(i0, i1)
                m = BAYER4[j % 4, ii % 4] < t
                self.a[j, i0:i1][m] = c2
                self.a[j, i0:i1][~m] = c1

    def poly_grad(self, pts, c1, c2, y_top, y_bot):
        """Vertical dithered gradient from c1 (at y_top) to c2 (at y_bot)."""
        for j, i0, i1 in self._spans(pts):
            t = 0.0 if y_bot == y_top else (j + 0.5 - y_top) / (y_bot - y_top)
            for i in range(max(0, i0), min(self.w, i1)):
                self.put(i, j, c2 if BAYER4[j % 4, i % 4] < t else c1)

    def ellipse(self, cx, cy, rx, ry, c):
        j0, j1 = max(0, int(cy - ry) - 1), min(self.h, int(cy + ry) + 2)
        i0, i1 = max(0, int(cx - rx) - 1), min(self.w, int(cx + rx) + 2)
        if j1 <= j0 or i1 <= i0 or rx <= 0 or ry <= 0:
            return
        jj, ii = np.mgrid[j0:j1, i0:i1]
        m = ((ii + 0.5 - cx) / rx) ** 2 + ((jj + 0.5 - cy) / ry) ** 2 <= 1.0
        if c[3] == 255:
            self.a[j0:j1, i0:i1][m] = c
        else:
            for j, i in zip(*np.nonzero(m)):
                self.put(i0 + i, j0 + j, c)

    def pixels(self, x, y, rows, colours):
        """Paint a small bitmap given as strings; each char is a key of colours."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in colours and colours[ch] is not None:
                    self.put(x + i, y + j, colours[ch])

    # -- compositing ----------------------------------------------------
    def blit(self, src, x, y, mirror=False):
        arr = src.a[:, ::-1] if mirror else src.a
        x, y = int(x), int(y)
        sx0, sy0 = max(0, -x), max(0, -y)
        sx1, sy1 = min(src.w, self.w - x), min(src.h, self.h - y)
        if sx1 <= sx0 or sy1 <= sy0:
            return
        part = arr[sy0:sy1, sx0:sx1]
        dst = self.a[y + sy0:y + sy1, x + sx0:x + sx1]
        alpha = part[:, :, 3]
        full = alpha == 255
        dst[full] = part[full]
        for j, i in zip(*np.nonzero((alpha > 0) & ~full)):
            self._blend(y + sy0 + j, x + sx0 + i, tuple(int(v) for v in part[j, i]))

    def outline(self, c, diagonal=False):
        """Ring every opaque region with c (on transparent pixels next to it)."""
        op = self.a[:, :, 3] > 0
        ring = np.zeros_like(op)
        ring[1:, :] |= op[:-1, :]
        ring[:-1, :] |= op[1:, :]
        ring[:, 1:] |= op[:, :-1]
        ring[:, :-1] |= op[:, 1:]
        if diagonal:
            ring[1:, 1:] |= op[:-1, :-1]
            ring[:-1, :-1] |= op[1:, 1:]
            ring[1:, :-1] |= op[:-1, 1:]
            ring[:-1, 1:] |= op[1:, :-1]
        ring &= ~op
        self.a[ring] = c

    def recolour(self, old, new):
        m = np.all(self.a == np.array(old, np.uint8), axis=2)
        self.a[m] = new

    def copy(self):
        c = Canvas(self.w, self.h)
        c.a = self.a.copy()
        return c

    def mirrored(self):
        c = Canvas(self.w, self.h)
        c.a = self.a[:, ::-1].copy()
        return c

    def crop(self, x, y, w, h):
        c = Canvas(w, h)
        c.blit(self, -x, -y)
        return c

    def image(self):
        return Image.fromarray(self.a, "RGBA")

    def scaled(self, k):
        c = Canvas(self.w * k, self.h * k)
        c.a = np.repeat(np.repeat(self.a, k, axis=0), k, axis=1)
        return c


def figure(rows, colours, outline, mirror=False):
    """A figure from a pixel map (feet on its last row) on a canvas one pixel larger all round,
    the silhouette ringed with outline; mirrored left to right when asked."""
    c = Canvas(len(rows[0]) + 2, len(rows) + 2)
    c.pixels(1, 1, rows, colours)
    c.outline(outline)
    return c.mirrored() if mirror else c


def place(canvas, rows, colours, outline, foot_x, foot_y, mirror=False, alpha=255):
    """Draw the figure of a pixel map so that the middle of its feet stands on (foot_x, foot_y),
    its alpha scaled by alpha / 255."""
    f = figure(rows, colours, outline, mirror)
    if alpha < 255:
        f.a[:, :, 3] = (f.a[:, :, 3].astype(int) * alpha // 255).astype("uint8")
    # the map's middle column (+1 for the outline)
    cx = len(rows[0]) // 2 + 1
    if mirror:
        cx = f.w - 1 - cx
    canvas.blit(f, int(round(foot_x)) - cx, int(round(foot_y)) - (f.h - 1))


def save_png(img, path):
    """Write a PNG with no time stamp or other varying chunk."""
    if isinstance(img, Canvas):
        img = img.image()
    img.save(path, format="PNG", optimize=False, compress_level=9)
