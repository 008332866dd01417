"""Drawn, anime-style faces for the face-detection cascade: a round face with a pointed chin,
hair with a fringe, large eyes with highlights, small brows and mouth, each varied by a seed.

face(seed, size) gives one face filling a size x size grey window (the training positives);
scene(seed, ...) gives a grey picture with one larger face at a known place (test fixtures).
"""
import random

from PIL import Image, ImageDraw, ImageFilter

DRAW = 96      # faces are drawn at this size and scaled down


def _draw_face(rng, d, ox, oy, s):
    """Draws a face into the square (ox, oy, s x s) of ImageDraw d."""
    def P(x, y):
        return (ox + x * s, oy + y * s)
    skin = rng.randint(185, 250)
    hair = rng.choice([rng.randint(15, 90), rng.randint(90, 150)])
    ink = rng.randint(10, 60)
    fw = rng.uniform(0.30, 0.36)            # half width of the face
    cy = rng.uniform(0.52, 0.57)
    # back hair behind the head
    d.ellipse([P(0.5 - fw - 0.06, 0.08), P(0.5 + fw + 0.06, cy + 0.28)], fill=hair)
    # face with a pointed chin
    d.ellipse([P(0.5 - fw, cy - 0.34), P(0.5 + fw, cy + 0.24)], fill=skin)
    chin = rng.uniform(0.90, 0.97)
    d.polygon([P(0.5 - fw + 0.02, cy + 0.05), P(0.5 + fw - 0.02, cy + 0.05), P(0.5, chin)], fill=skin)
    # fringe: a cap of hair with points hanging over the forehead
    top = cy - 0.36
    d.chord([P(0.5 - fw - 0.05, top), P(0.5 + fw + 0.05, top + 0.50)], 180, 360, fill=hair)
    n = rng.randint(4, 6)
    low = rng.uniform(0.33, 0.40)
    xs = [0.5 - fw - 0.04 + i * (2 * fw + 0.08) / n for i in range(n + 1)]
    for i in range(n):
        tip = low + rng.uniform(-0.03, 0.04)
        d.polygon([P(xs[i], top + 0.22), P(xs[i + 1], top + 0.22), P((xs[i] + xs[i + 1]) / 2, tip)], fill=hair)
    # side locks
    for side in (-1, 1):
        x0 = 0.5 + side * (fw + 0.02)
        d.polygon([P(x0, 0.28), P(x0 - side * 0.07, 0.30), P(x0 - side * 0.02, rng.uniform(0.78, 0.9))], fill=hair)
    # eyes
    ey = rng.uniform(0.52, 0.58)
    ex = rng.uniform(0.15, 0.19)
    ew = rng.uniform(0.065, 0.085)
    eh = rng.uniform(0.09, 0.12)
    for side in (-1, 1):
        x = 0.5 + side * ex
        d.ellipse([P(x - ew, ey - eh), P(x + ew, ey + eh)], fill=ink)
        d.line([P(x - ew - 0.02, ey - eh), P(x + ew + 0.01, ey - eh - 0.01)], fill=ink, width=max(1, int(s * 0.025)))
        hx = x - side * ew * 0.3
        d.ellipse([P(hx - 0.025, ey - eh * 0.6), P(hx + 0.02, ey - eh * 0.1)], fill=255)
        by = ey - eh - rng.uniform(0.06, 0.09)
        d.line([P(x - 0.06, by), P(x + 0.05, by - side * 0.005)], fill=hair if hair < 120 else ink,
               width=max(1, int(s * 0.02)))
    # mouth and a hint of a nose
    my = rng.uniform(0.76, 0.80)
    mw = rng.uniform(0.03, 0.06)
    if rng.random() < 0.5:
        d.line([P(0.5 - mw, my), P(0.5 + mw, my)], fill=ink, width=max(1, int(s * 0.02)))
    else:
        d.chord([P(0.5 - mw, my - 0.03), P(0.5 + mw, my + 0.03)], 0, 180, fill=ink)
    d.point(P(0.5, rng.uniform(0.66, 0.69)), fill=ink)


def face(seed, size=24):
    """A grey face (PIL image, mode L) filling a size x size window, slightly moved and scaled."""
    rng = random.Random(seed)
    big = DRAW * 2
    img = Image.new("L", (big, big), rng.randint(0, 255))
    d = ImageDraw.Draw(img)
    # some clutter behind the face
    for _ in range(rng.randint(0, 6)):
        x, y = rng.randint(0, big), rng.randint(0, big)
        d.rectangle([x, y, x + rng.randint(5, 60), y + rng.randint(5, 60)], fill=rng.randint(0, 255))
    s = DRAW * rng.uniform(0.92, 1.08)
    ox = (big - s) / 2 + rng.uniform(-0.04, 0.04) * DRAW
    oy = (big - s) / 2 + rng.uniform(-0.04, 0.04) * DRAW
    _draw_face(rng, d, ox, oy, s)
    c = DRAW / 2
    img = img.crop((int(big / 2 - c), int(big / 2 - c), int(big / 2 + c), int(big / 2 + c)))
    if rng.random() < 0.3:
        img = img.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.5)))
    return img.resize((size, size), Image.BILINEAR, reducing_gap=2.0)


def scene(seed, width=320, height=240, face_size=96, at=(112, 60)):
    """A grey picture (mode L) of plain shapes with one face of face_size at `at` (its top-left)."""
    rng = random.Random(seed)
    k = 4
    img = Image.new("L", (width * k, height * k), rng.randint(90, 160))
    d = ImageDraw.Draw(img)
    for _ in range(12):
        x, y = rng.randint(0, width * k), rng.randint(0, height * k)
        d.rectangle([x, y, x + rng.randint(10, 80) * k, y + rng.randint(10, 80) * k], fill=rng.randint(0, 255))
    _draw_face(rng, d, at[0] * k, at[1] * k, face_size * k)
    return img.resize((width, height), Image.LANCZOS)
