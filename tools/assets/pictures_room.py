"""room.png: the child's room at night, floor grid and the two back walls."""
import math
import palette as P
from draw import Canvas
from iso import View, to_room
import geometry as G

WALL_H = 64
WALL_T = 0.3            # wall thickness in cells
WIN_Y0, WIN_Y1 = 3.9, 6.1
WIN_Z0, WIN_Z1 = 20, 48
FLOOR = P.P2
FLOOR_LINE = P.P1
LIGHT_K = 1.0 / 14.0    # cells the moonlight travels per pixel of fall
LIGHT_KY = 0.018


def floor_patch():
    """Moonlight thrown on the floor by the left wall's window."""
    def hit(y, z):
        return (-0.5 + z * LIGHT_K, y + z * LIGHT_KY)
    a, b = hit(WIN_Y0 + 0.35, WIN_Z0), hit(WIN_Y1 - 0.35, WIN_Z0)
    c, d = hit(WIN_Y1 - 0.35, WIN_Z1 - 2), hit(WIN_Y0 + 0.35, WIN_Z1 - 2)
    return [a, b, c, d]


def draw_floor(v):
    c = v.c
    corners = [(-0.5, -0.5, 0), (8.5, -0.5, 0), (8.5, 8.5, 0), (-0.5, 8.5, 0)]
    v.poly(corners, FLOOR)
    # a rug under the low table
    cx, cy = to_room(5.5, 3.55)
    c.ellipse(cx - v.ox, cy - v.oy, 27, 9.5, P.G1)
    c.ellipse(cx - v.ox, cy - v.oy, 24, 8, P.N3)
    for k in range(-3, 4):
        c.put(int(cx - v.ox) + k * 7, int(cy - v.oy + 7.5 - abs(k) * 0.7), P.G1)
    # moonlight
    patch = floor_patch()
    v.poly_dither([(x, y, 0) for x, y in patch], P.N4, P.N5, 0.35)
    # the window's cross bars throw shadows into the patch
    mid = (WIN_Y0 + WIN_Y1) / 2
    for z in range(WIN_Z0 + 1, WIN_Z1 - 2):
        x, y = -0.5 + z * LIGHT_K, mid + z * LIGHT_KY
        X, Y = v.p(x, y)
        c.put(X, Y, FLOOR)
    zm = (WIN_Z0 + WIN_Z1) // 2
    xa = -0.5 + zm * LIGHT_K
    v.line((xa, WIN_Y0 + 0.35 + zm * LIGHT_KY, 0), (xa, WIN_Y1 - 0.35 + zm * LIGHT_KY, 0), FLOOR)
    # grid lines: the cell borders
    for k in range(10):
        e = k - 0.5
        v.line((e, -0.5, 0), (e, 8.5, 0), FLOOR_LINE)
        v.line((-0.5, e, 0), (8.5, e, 0), FLOOR_LINE)
    # shade along the wall feet
    v.line((-0.45, -0.45, 0), (8.5, -0.45, 0), P.P1)
    v.line((-0.45, -0.45, 0), (-0.45, 8.5, 0), P.P1)


def draw_walls(v):
    c = v.c
    # faces
    left = [(-0.5, -0.5, 0), (-0.5, 8.5, 0), (-0.5, 8.5, WALL_H), (-0.5, -0.5, WALL_H)]
    right = [(-0.5, -0.5, 0), (8.5, -0.5, 0), (8.5, -0.5, WALL_H), (-0.5, -0.5, WALL_H)]
    v.poly(left, P.N2)
    v.poly(right, P.N3)
    # wallpaper: faint vertical stripes, denser toward the top (light falls off)
    for k in range(1, 18):
        y = -0.5 + k * 0.5
        for z in range(6, WALL_H - 1):
            if (z + 2 * k) % 5 == 0 and k % 2:
                X, Y = v.p(-0.5, y, z)
                c.put(X, Y, P.N1)
        x = -0.5 + k * 0.5
        for z in range(6, WALL_H - 1):
            if (z + 2 * k) % 5 == 0 and k % 2:
                X, Y = v.p(x, -0.5, z)
                c.put(X, Y, P.N2)
    # skirting boards
    v.poly([(-0.5, -0.5, 0), (-0.5, 8.5, 0), (-0.5, 8.5, 4), (-0.5, -0.5, 4)], P.W1)
    v.poly([(-0.5, -0.5, 0), (8.5, -0.5, 0), (8.5, -0.5, 4), (-0.5, -0.5, 4)], P.W2)
    v.line((-0.5, -0.5, 4), (-0.5, 8.5, 4), P.W2)
    v.line((-0.5, -0.5, 4), (8.5, -0.5, 4), P.W3)
    # the wall tops (cut, as in a doll's house) and the cut ends
    t = WALL_T
    v.poly([(-0.5 - t, -0.5 - t, WALL_H), (8.5, -0.5 - t, WALL_H), (8.5, -0.5, WALL_H),
            (-0.5, -0.5, WALL_H), (-0.5, 8.5, WALL_H), (-0.5 - t, 8.5, WALL_H)], P.N6)
    v.poly([(-0.5 - t, 8.5, 0), (-0.5, 8.5, 0), (-0.5, 8.5, WALL_H), (-0.5 - t, 8.5, WALL_H)], P.N4)
    v.poly([(8.5, -0.5 - t, 0), (8.5, -0.5, 0), (8.5, -0.5, WALL_H), (8.5, -0.5 - t, WALL_H)], P.N4)
    v.line((-0.5, -0.5, WALL_H), (8.5, -0.5, WALL_H), P.N7)
    v.line((-0.5, -0.5, WALL_H), (-0.5, 8.5, WALL_H), P.N5)
    v.line((-0.5, -0.5, 0), (-0.5, -0.5, WALL_H - 1), P.N1)   # the inner corner


def draw_window(v):
    c = v.c
    y0, y1, z0, z1 = WIN_Y0, WIN_Y1, WIN_Z0, WIN_Z1
    x = -0.5
    # sill and frame
    v.wall_rect_y(x, y0 - 0.12, y1 + 0.12, z0 - 2, z1 + 2, P.N6)
    # glass: night sky with a little dither toward the horizon
    pts = [v.p(x, y0, z0), v.p(x, y1, z0), v.p(x, y1, z1), v.p(x, y0, z1)]
    c.poly_grad(pts, P.N1, P.N3, min(p[1] for p in pts), max(p[1] for p in pts))
    # stars and the moon
    for (yy, zz) in [(4.2, 44), (4.9, 40), (5.6, 45), (5.2, 31), (4.4, 29), (5.85, 36)]:
        X, Y = v.p(x, yy, zz)
        c.put(X, Y, P.N8)
    mx, my = v.p(x, 4.55, 38)
    c.ellipse(mx, my, 3.2, 3.2, P.W6)
    c.ellipse(mx + 1.6, my - 1.0, 2.8, 2.8, P.N2)
    # far estate blocks with a few lit windows
    for (ya, yb, zt) in [(y0, 4.6, 27), (4.6, 5.3, 30), (5.3, y1, 25)]:
        v.wall_rect_y(x, ya, yb, z0, zt, P.N0)
    for (yy, zz) in [(4.1, 24), (4.35, 22), (4.9, 26), (5.0, 23), (5.6, 22), (5.85, 21)]:
        X, Y = v.p(x, yy, zz)
        c.put(X, Y, P.W5)
    # sash bars
    mid = (y0 + y1) / 2
    for z in range(z0, z1 + 1):
        X, Y = v.p(x, mid, z)
        c.put(X, Y, P.N6)
        c.put(X - 1, Y, P.N5)
    v.line((x, y0, z0), (x, y1, z0), P.N7)
    # curtains gathered at both sides
    for (ya, yb) in [(y0 - 0.3, y0 + 0.35), (y1 - 0.35, y1 + 0.3)]:
        v.wall_rect_y(x, ya, yb, z0 - 5, z1 + 4, P.P2)
        for k, yy in enumerate((ya + 0.15, ya + 0.4)):
            for z in range(z0 - 4, z1 + 3):
                X, Y = v.p(x, yy, z)
                c.put(X, Y, P.P1 if k else P.P4 if z % 7 == 0 else P.P1)
    # curtain rail
    v.line((x, y0 - 0.45, z1 + 5), (x, y1 + 0.45, z1 + 5), P.N7)


def draw_right_wall_things(v):
    c = v.c
    y = -0.5
    # the calendar above the radio
    v.wall_rect_x(y, 6.0, 6.9, 15, 29, P.N7)
    v.wall_rect_x(y, 6.05, 6.85, 16, 28, P.CREAM)
    v.wall_rect_x(y, 6.05, 6.85, 25, 28, P.R2)
    for i in range(4):
        for j in range(3):
            X, Y = v.p(6.15 + i * 0.19, y, 23 - j * 2.6)
            c.put(X, Y, P.N5 if (i, j) != (3, 2) else P.R2)
    X, Y = v.p(6.45, y, 30)
    c.put(X, Y, P.N8)
    # a crayon drawing taped to the wall: two figures under a sun
    v.wall_rect_x(y, 3.55, 4.5, 22, 33, P.N8)
    X, Y = v.p(3.8, y, 29)
    c.pixels(int(X) - 1, int(Y) - 1, ["a.b", ".a.", "a.a"], {"a": P.R2, "b": P.R2})
    X, Y = v.p(4.2, y, 29)
    c.pixels(int(X) - 1, int(Y) - 1, ["ccc", ".c.", "c.c"], {"c": P.N4})
    X, Y = v.p(4.35, y, 32)
    c.put(X, Y, P.W6)
    for (xa, za) in [(3.57, 32), (4.47, 32)]:
        X, Y = v.p(xa, y, za)
        c.put(X, Y, P.N6)
    # the spot the knocking comes from: a small stained patch
    for (xx, zz) in [(2.8, 12), (2.9, 13), (3.0, 11), (2.85, 10), (3.1, 12.5), (2.95, 14)]:
        X, Y = v.p(xx, y, zz)
        c.put(X, Y, P.N2)
    # light switch by the corner
    X, Y = v.p(0.2, y, 30)
    c.rect(int(X), int(Y), 2, 3, P.N6)


def room_picture():
    c = Canvas(G.ROOM_W, G.ROOM_H)
    v = View(c)
    draw_walls(v)
    draw_window(v)
    draw_right_wall_things(v)
    draw_floor(v)
    return c


if __name__ == "__main__":
    import sys
    from draw import save_png
    save_png(room_picture().scaled(3), sys.argv[1] if len(sys.argv) > 1 else "/tmp/room.png")
