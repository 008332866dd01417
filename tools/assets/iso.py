"""World-space drawing in the room's slanted projection.

World coordinates: x and y in floor cells (the grid's axes), z in pixels
above the floor.  `View` maps them onto a canvas whose top-left corner sits at
a given room-picture pixel, so the same drawing code serves the room picture
and every sprite frame (which only differ in where their corner lies).
"""
import palette as P

CELL_X = 11.0
CELL_Y = 11.0 / 3.0
FLOOR_CX, FLOOR_CY = 120.0, 109.0 + 1.0 / 3.0   # cell (4, 4) in room.png


def to_room(x, y, z=0.0):
    return (FLOOR_CX + CELL_X * (x - y), FLOOR_CY + CELL_Y * (x + y - 8) - z)


class View:
    def __init__(self, canvas, origin=(0.0, 0.0), shift=(0.0, 0.0)):
        self.c = canvas
        self.ox, self.oy = origin
        self.dx, self.dy = shift      # world offset (cells) added to every point

    def p(self, x, y, z=0.0):
        X, Y = to_room(x + self.dx, y + self.dy, z)
        return (X - self.ox, Y - self.oy)

    def poly(self, pts3, c):
        self.c.poly([self.p(*q) for q in pts3], c)

    def poly_dither(self, pts3, c1, c2, t):
        self.c.poly_dither([self.p(*q) for q in pts3], c1, c2, t)

    def line(self, a, b, c):
        (x0, y0), (x1, y1) = self.p(*a), self.p(*b)
        self.c.iso_line(x0, y0, x1, y1, c)

    def box(self, x0, x1, y0, y1, z0, z1, top, left, right, edge=None, top_edge=None):
        """A box; `left` is the face toward +y (lower left), `right` toward +x."""
        self.poly([(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)], left)
        self.poly([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], right)
        self.poly([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], top)
        if top_edge:
            self.line((x0, y1, z1), (x1, y1, z1), top_edge)
            self.line((x1, y0, z1), (x1, y1, z1), top_edge)
        if edge:
            self.line((x1, y1, z0), (x1, y1, z1), edge)

    def wall_rect_x(self, y, xa, xb, za, zb, c):
        """A rectangle on a plane of constant y (the right back wall)."""
        self.poly([(xa, y, za), (xb, y, za), (xb, y, zb), (xa, y, zb)], c)

    def wall_rect_y(self, x, ya, yb, za, zb, c):
        """A rectangle on a plane of constant x (the left back wall)."""
        self.poly([(x, ya, za), (x, yb, za), (x, yb, zb), (x, ya, zb)], c)

    def cylinder(self, x, y, r, z0, z1, body, top, dark):
        """An upright cylinder (ellipse cross-section squashed like the floor)."""
        cx, cyb = self.p(x, y, z0)
        _, cyt = self.p(x, y, z1)
        rx, ry = r * CELL_X * 1.41421356, r * CELL_Y * 1.41421356
        c = self.c
        # body: the rectangle between the two ellipses plus the lower ellipse
        c.ellipse(cx, cyb, rx, ry, body)
        c.rect(int(round(cx - rx)), int(round(cyt)), int(round(2 * rx)), int(round(cyb - cyt)) + 1, body)
        # shade the right third
        for j in range(int(cyt), int(cyb + ry) + 1):
            for i in range(int(round(cx + rx * 0.35)), int(round(cx + rx))):
                if c.get(i, j)[3] and c.get(i, j) == body:
                    c.put(i, j, dark)
        c.ellipse(cx, cyt, rx, ry, top)
        return cx, cyt, rx, ry
