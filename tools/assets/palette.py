"""The one palette every picture of the game is drawn from.

The game's own colours (text, background, date, highlight) are members, so
text drawn over any picture stays on familiar ground.
"""

def _c(r, g, b):
    return (r, g, b, 255)

CLEAR = (0, 0, 0, 0)

# colours the game itself uses for text and backgrounds
TEXT = _c(237, 226, 209)       # cream, the text colour
BG = _c(10, 25, 44)            # the background colour
DATE = _c(105, 95, 111)        # the date label colour
HIGHLIGHT = _c(70, 120, 130)   # arrow / thumb highlight
WHITE = _c(255, 255, 255)

# night blues, darkest to lightest
INK = _c(4, 9, 18)             # outlines
N0 = _c(7, 16, 30)
N1 = BG
N2 = _c(17, 36, 58)
N3 = _c(26, 50, 78)
N4 = _c(38, 68, 100)
N5 = _c(56, 92, 126)
N6 = _c(84, 122, 154)
N7 = _c(124, 160, 186)
N8 = _c(176, 202, 218)

# dusk purples
P1 = _c(40, 34, 56)
P2 = _c(62, 54, 78)
P3 = DATE
P4 = _c(142, 128, 146)

# woods and warm light
W0 = _c(34, 26, 34)
W1 = _c(54, 40, 46)
W2 = _c(80, 58, 58)
W3 = _c(112, 80, 70)
W4 = _c(150, 108, 84)
W5 = _c(200, 156, 110)
W6 = _c(232, 196, 136)          # lamp / moon yellow
CREAM = TEXT

# skin
S1 = _c(226, 186, 160)
S2 = _c(184, 140, 124)
S3 = _c(128, 94, 96)

# accents
R1 = _c(92, 30, 44)            # school bag red, dark
R2 = _c(150, 48, 60)
R3 = _c(196, 82, 84)
G1 = _c(34, 62, 62)
G2 = HIGHLIGHT
G3 = _c(120, 170, 168)
B_HAIR = _c(22, 20, 32)         # hair

ALL = [TEXT, BG, DATE, HIGHLIGHT, WHITE, INK, N0, N2, N3, N4, N5, N6, N7, N8,
       P1, P2, P4, W0, W1, W2, W3, W4, W5, W6, S1, S2, S3, R1, R2, R3, G1, G3,
       B_HAIR]


def with_alpha(c, a):
    return (c[0], c[1], c[2], a)


def mix(a, b, t):
    """A colour between two palette colours (used only for translucent glows)."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))
