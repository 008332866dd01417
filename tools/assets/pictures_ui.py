"""Logos, the return button, the calendar, the sequence frame and the staff roll."""
import math
import palette as P
from draw import Canvas
import pixfont as F
import credits as C

# ----------------------------------------------------------- circle logo --
def circle_logo():
    """The maker's mark: a ring around a small window with the moon in it.

    Drawn at 1/6 size and enlarged 6x: the splash shows it at half size with
    point sampling, so one drawn pixel covers three window pixels."""
    c = Canvas(100, 60)
    cx, cy, r = 50, 24, 19
    for j in range(c.h):
        for i in range(c.w):
            d = math.hypot(i + 0.5 - cx, j + 0.5 - cy)
            if r - 2.2 <= d <= r:
                c.put(i, j, P.TEXT)
            elif r - 4.2 <= d < r - 3.2 and (i + j) % 2 == 0:
                c.put(i, j, P.N6)
    # the window: four panes, one of them holding the moon
    c.rect(cx - 8, cy - 9, 17, 18, P.N6)
    for (px, py) in [(cx - 7, cy - 8), (cx + 1, cy - 8), (cx - 7, cy + 1), (cx + 1, cy + 1)]:
        c.rect(px, py, 7, 7, P.N1)
    c.ellipse(cx + 4.5, cy - 4.5, 2.6, 2.6, P.W6)
    c.ellipse(cx + 5.6, cy - 5.3, 2.2, 2.2, P.N1)
    for (sx, sy) in [(cx - 5, cy - 6), (cx - 3, cy + 4), (cx + 3, cy + 5)]:
        c.put(sx, sy, P.N8)
    F.draw_centred(c, cx, 48, "Vorrel", P.TEXT, spacing=1)
    return c.scaled(6)


# ------------------------------------------------------------ title logo --
def title_logo():
    """"Hollowpane" beside a four-paned window; drawn at 1/5 size, enlarged 5x."""
    c = Canvas(200, 80)
    # window
    wx, wy, ww, wh = 6, 14, 40, 50
    c.rect(wx, wy, ww, wh, P.N6)
    c.rect(wx + 1, wy + 1, ww - 2, 1, P.N7)
    panes = [(wx + 3, wy + 3), (wx + 21, wy + 3), (wx + 3, wy + 26), (wx + 21, wy + 26)]
    for k, (px, py) in enumerate(panes):
        for j in range(21):
            for i in range(16):
                t = j / 21.0
                c.put(px + i, py + j, P.N2 if (t * 4 + ((i + j) % 2) * 0.5) > 2.3 else P.N1)
    c.ellipse(wx + 31, wy + 11, 5, 5, P.W6)
    c.ellipse(wx + 33, wy + 9.5, 4.4, 4.4, P.N1)
    for (sx, sy) in [(wx + 7, wy + 7), (wx + 13, wy + 15), (wx + 26, wy + 20), (wx + 8, wy + 33),
                     (wx + 16, wy + 41), (wx + 30, wy + 37)]:
        c.put(sx, sy, P.N8)
    # one pane is missing its glass: a crack across it
    for k in range(9):
        c.put(wx + 6 + k, wy + 30 + (k * 5) // 9, P.N6)
    c.rect(wx - 2, wy + wh, ww + 4, 3, P.N5)
    # lettering with a soft shadow
    word = "Hollowpane"
    tx, ty = 56, 22
    F.draw_text(c, tx + 1, ty + 2, word, P.N3, spacing=1, scale=3)
    F.draw_text(c, tx, ty, word, P.TEXT, spacing=1, scale=3)
    # a thin line and three small stars under the word
    w = F.text_width(word) * 3
    for i in range(tx, tx + w):
        if i % 2 == 0:
            c.put(i, ty + 30, P.N5)
    for k, sx in enumerate((tx + w // 2 - 10, tx + w // 2, tx + w // 2 + 10)):
        c.put(sx, ty + 35, P.W6 if k == 1 else P.N7)
    return c.scaled(5)


# --------------------------------------------------------- return button --
def return_button():
    c = Canvas(10, 8)
    c.pixels(0, 0, [
        "..#.......",
        ".##.......",
        "########..",
        ".##.....#.",
        "..#......#",
        ".........#",
        "........#.",
        "..######..",
    ], {"#": P.TEXT})
    return c.scaled(3)


# -------------------------------------------------------------- calendar --
DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"], "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "##.", "..#", "##."],
    "6": [".##", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "##."],
}
WEEKDAY_KANJI = [  # 日 月 火 水 木 金 土
    ["#####", "#...#", "#...#", "#####", "#...#", "#...#", "#####"],
    [".####", ".#..#", ".####", ".#..#", ".####", ".#..#", "#...#"],
    ["..#..", "#.#.#", "#.#.#", "..#..", ".#.#.", ".#..#", "#...#"],
    ["..#..", "..#.#", "###..", "..#..", ".#.#.", "#.#.#", "..#.."],
    ["..#..", "#####", "..#..", ".###.", "#.#.#", "..#..", "..#.."],
    ["..#..", ".#.#.", "#...#", "#####", "..#..", "#.#.#", "#####"],
    ["..#..", "..#..", "#####", "..#..", "..#..", "..#..", "#####"],
]


def small_number(c, x, y, n, colour):
    s = str(n)
    for k, ch in enumerate(s):
        c.pixels(x + k * 4, y, DIGITS[ch], {"#": colour})
    return len(s) * 4 - 1


def calendar():
    """December, the week of the game marked: 1-24 crossed out, 25 a star,
    31 circled."""
    w, h = 114, 124
    c = Canvas(w, h)
    c.rect(0, 4, w, h - 4, P.N7)              # card edge
    c.rect(1, 5, w - 2, h - 6, P.CREAM)
    c.rect(1, 5, w - 2, 20, P.R2)
    for rx in (30, 84):                       # binding rings
        c.rect(rx - 1, 0, 3, 8, P.N5)
        c.put(rx, 1, P.N8)
    F.draw_text(c, 8, 9, "12", P.CREAM, spacing=1, scale=2)
    F.draw_text(c, 30, 14, "DECEMBER", P.CREAM, spacing=1)
    cell_w, cell_h, x0, y0 = 15, 14, 4, 30
    for k, g in enumerate(WEEKDAY_KANJI):
        colour = P.R2 if k == 0 else (P.N5 if k == 6 else P.P3)
        c.pixels(x0 + k * cell_w + 5, y0, g, {"#": colour})
    y0 += 11
    first = 5          # the 1st is a Friday (the 25th is a Monday)
    for day in range(1, 32):
        k = first + day - 1
        col, row = k % 7, k // 7
        x, y = x0 + col * cell_w, y0 + row * cell_h
        colour = P.R2 if col == 0 else P.W1
        small_number(c, x + 4, y + 4, day, colour)
        if day <= 24:
            for t in range(9):
                c.put(x + 3 + t, y + 10 - t // 1 * 8 // 9, P.N6)
        if day == 25:
            c.pixels(x + 11, y + 1, [".#.", "###", ".#."], {"#": P.W5})
        if day == 31:
            for a in range(40):
                ang = a / 40.0 * 2 * math.pi
                c.put(int(x + 7.5 + 7 * math.cos(ang)), int(y + 6.5 + 6 * math.sin(ang)), P.R2)
    return c


# ------------------------------------------------------- sequence frame --
SEQ_W, SEQ_H = 160, 120
WAKU_BORDER = 8


def waku():
    """A window frame laid over both picture sequences; clear inside, with a
    faint sheen on the glass."""
    b = WAKU_BORDER
    w, h = SEQ_W + 2 * b, SEQ_H + 2 * b
    c = Canvas(w, h)
    c.rect(0, 0, w, h, P.N5)
    c.rect(1, 1, w - 2, 1, P.N7)
    c.rect(1, 1, 1, h - 2, P.N6)
    c.rect(w - 2, 1, 1, h - 2, P.N4)
    c.rect(1, h - 2, w - 2, 1, P.N3)
    c.rect(b - 2, b - 2, SEQ_W + 4, SEQ_H + 4, P.N3)
    c.rect(b - 1, b - 1, SEQ_W + 2, SEQ_H + 2, P.INK)
    c.a[b:b + SEQ_H, b:b + SEQ_W] = 0
    # screws in the corners
    for (x, y) in [(3, 3), (w - 5, 3), (3, h - 5), (w - 5, h - 5)]:
        c.rect(x, y, 2, 2, P.N7)
        c.put(x + 1, y + 1, P.N3)
    # sheen: two thin diagonal streaks, barely there
    for k, (off, alpha) in enumerate(((28, 22), (36, 14))):
        for t in range(60):
            x, y = b + SEQ_W - off - t, b + 4 + t
            if b <= x < b + SEQ_W and y < b + SEQ_H:
                c.a[y, x] = (255, 255, 255, alpha)
    return c


# ------------------------------------------------------------ staff roll --
ROLL_W = 240
CREDITS = [
    ("title", "Hollowpane"),
    ("small", "seven nights in a small room"),
    ("gap", 40),
    ("head", "Story, Pictures, Music and Sounds"),
    ("name", "the Hollowpane project"),
    ("small", "made at build time from the project's own sources"),
    ("gap", 34),
    ("head", "Engine and Game Program"),
    ("name", "Zarnet engine"),
    ("name", "the Hollowpane project"),
    ("gap", 34),
    ("head", C.LIBRARIES_HEAD),
] + [("name", shown) for _, shown in C.LIBRARIES] + [
    ("gap", 34),
    ("head", C.TYPEFACES_HEAD),
] + [("name", shown) for shown, _ in C.TYPEFACES] + [
    ("gap", 34),
    ("head", "Built with"),
    ("name", "GCC and mingw-w64"), ("name", "CMake"), ("name", "Wine"),
    ("name", "vkd3d-shader"), ("name", "Python, Pillow and NumPy"), ("name", "LAME"),
    ("name", "Debian"),
    ("gap", 44),
    ("moon", None),
    ("gap", 24),
    ("head", "Presented by"),
    ("name", "Vorrel"),
    ("gap", 56),
    ("name", "Thank you for playing."),
]
ROLL_TOP = 200
ROLL_H = 1296


def roll_layout():
    """(kind, text, y) of every credit line, stretched so that the last line
    passes the middle of the screen as the roll starts to fade."""
    heights = {"title": 24, "head": 13, "name": 13, "small": 12, "moon": 18}
    items, y = [], 0
    for kind, val in CREDITS:
        if kind == "gap":
            y += val
            continue
        items.append((kind, val, y))
        y += heights[kind]
    # the last line reaches the centre of the screen when the fade begins:
    # roll row r stands at r - 7h/9 then, so r = 96 + 7h/9
    last = 96 + ROLL_H * 7 // 9
    k = (last - ROLL_TOP) / float(items[-1][2])
    return [(kind, val, ROLL_TOP + int(round(yy * k))) for kind, val, yy in items]


def staff_roll():
    c = Canvas(ROLL_W, ROLL_H)
    for kind, val, y in roll_layout():
        if kind == "title":
            F.draw_centred(c, ROLL_W // 2 + 1, y + 1, val, P.N3, scale=2)
            F.draw_centred(c, ROLL_W // 2, y, val, P.TEXT, scale=2)
        elif kind == "head":
            F.draw_centred(c, ROLL_W // 2, y, val, P.N7)
        elif kind == "name":
            F.draw_centred(c, ROLL_W // 2, y, val, P.TEXT)
        elif kind == "small":
            F.draw_centred(c, ROLL_W // 2, y, val, P.P4)
        elif kind == "moon":
            c.ellipse(ROLL_W / 2, y + 8, 7, 7, P.W6)
            cut = Canvas(ROLL_W, ROLL_H)
            cut.ellipse(ROLL_W / 2 + 3, y + 6, 6, 6, P.WHITE)
            c.a[cut.a[:, :, 3] > 0] = 0
    return c
