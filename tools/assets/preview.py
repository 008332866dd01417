"""Renders the room screen as the game composes it (for the contact sheets)."""
import palette as P
from draw import Canvas
import geometry as G


def compose(room, sheet, child_sheet, scene, scale=3, grid=False):
    """scene: list of (pos, height_offset, frame(x, y, w, h), source, pixel_snap).

    Returns a logical-size canvas (one pixel per picture pixel, positions
    rounded to whole logical pixels)."""
    scr = G.Screen(scale)
    out = Canvas(G.LOGICAL_W, G.LOGICAL_H, P.BG)
    ox, oy = scr.room_origin()
    out.blit(room, int(round(ox / scale)), int(round(oy / scale)))
    items = []
    y0 = scr.cell_to_screen(0, 0)[1]
    y1 = scr.cell_to_screen(G.N - 0.0001, G.N - 0.0001)[1]
    for k, (pos, ho, fr, src, snap) in enumerate(scene):
        py = scr.cell_to_screen(*pos)[1]
        depth = int((999 - 10) * (py - y0) / (y1 - y0)) + 10
        items.append((depth, k, pos, ho, fr, src, snap))
    for depth, k, pos, ho, (fx, fy, fw, fh), src, snap in sorted(items):
        sx, sy, w, h = scr.sprite_origin(pos, ho, fw, fh, snap)
        piece = src.crop(fx, fy, w, h)
        out.blit(piece, int(round(sx / scale)), int(round(sy / scale)))
    if grid:
        for k in range(10):
            e = k - 0.5
            for a, b in (((e, -0.5), (e, 8.5)), ((-0.5, e), (8.5, e))):
                for t in range(200):
                    x = a[0] + (b[0] - a[0]) * t / 199
                    y = a[1] + (b[1] - a[1]) * t / 199
                    X, Y = scr.cell_to_screen_f(x, y)
                    out.put(int(X / scale), int(Y / scale), (255, 80, 80, 255))
    return out


def default_scene(sheet, child, day_objects=True, child_pos=(2.0, 2.0), child_frame=(0, 73, 33, 73)):
    scene = []
    for oid, (name, row, fw, pos, ho) in G.OBJECTS.items():
        col = 0
        if name == "bed":
            row = 5
            col = 2
        scene.append((pos, ho(3), (col * fw, row * 73, fw, 73), sheet, True))
    scene.append((child_pos, 1.0, child_frame, child, True))
    return scene
