"""Checks one replayed route of the game (see game-replay.sh)."""
import html
import os
import re
import shutil
import sys

from PIL import Image

route, rc, work, artifacts = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
os.chdir(work)
failures = []


def fail(text):
    failures.append(text)


seen = open("replay.txt", encoding="utf-8").read().splitlines() if os.path.exists("replay.txt") else []


def expect_seen(line):
    if line not in seen:
        fail("the player did not see: " + line)


# What each route must reach, and the save file it leaves (None: no file written).
UNLOCKED_01 = bytes([1, 0, 0, 0, 1, 0, 0, 0] + [0] * 32)
UNLOCKED_12 = bytes([0] * 4 + [1, 0, 0, 0, 1, 0, 0, 0] + [0] * 28)
UNLOCKED_ALL = bytes([1, 0, 0, 0] * 10)
# The routes that must not reach the bad sequence show that it was looked for where it would run.
NO_BAD_SEQUENCE = "ending-bad shows no picture of the bad sequence"
routes = {
    "true": (["title menu without tips", "ending: true", "staff roll: no", "staff roll: yes", "closing text",
              "choose 2 on day 6", NO_BAD_SEQUENCE, "title: end"], UNLOCKED_01),
    "fifth": (["ending: fifth day", "choose 1 on day 4", NO_BAD_SEQUENCE, "title: end"], UNLOCKED_12),
    "bad": (["choose 9 on day 5", "ending: bad", "title: end"], UNLOCKED_12),
    "close-ending": (["ending: fifth day", "close window"], UNLOCKED_12),
    "quit": (["press Q", "quit: no", "continued after no", "open the log, then press Q", "diary log after the quit prompt",
              "quit: yes", "title: end"], None),
    "f4": (["title 720x576", "title 480x384", "title: end"], None),
    "close-title": (["title menu without tips", "shot title-steam", "close window"], None),
    # Held at start-up, the save reads as locked (no Tips on the title); the ending reads it again,
    # announces no tip (the file holds all ten) and keeps all ten. (Without an unlock to show, the
    # title is back before the place of the bad sequence is looked at: the fifth route does that.)
    "held-save": (["save held", "title menu without tips", "save released after the title showed",
                   "ending: fifth day", "choose 1 on day 4", "title menu with tips", "title: end"],
                  UNLOCKED_ALL),
    # Held to the end: the ending announces tips 1 and 2, cannot save them and says so; the file
    # is kept as it was.
    "held-ending": (["save held", "title menu without tips", "ending: fifth day", "choose 1 on day 4",
                     "title menu with tips", "title: end"], "unchanged"),
    "tips": (["title menu with tips", "tip row 0 open", "tip row 1 locked", "tip row 2 open", "tip row 3 locked",
              "tip row 4 locked", "open tip 0", "tip page open", "return missed on the page", "return missed on the list",
              "open tip 0 again", "tip page open again", "leave tips", "title: end"], "unchanged"),
    "text-fit": ([line % size for size in ("720x576", "480x384")
                  for line in ["title %s", "pages seen at %s", "prompt seen at %s"]
                  + ["open tip %d at %%s" % tip for tip in range(10)]] + ["title: end"], "unchanged"),
}
expected, save = routes[route]
# What a route must not reach: the other endings.
forbidden = {
    "bad": ["ending: true", "ending: fifth day"],
    "fifth": ["ending: true", "ending: bad"],
    "held-save": ["ending: true", "ending: bad"],
    "held-ending": ["ending: true", "ending: bad", "save released after the title showed"],
    "true": ["ending: fifth day", "ending: bad"],
}

if rc != 0:
    fail("exit code %d, expected 0" % rc)
for line in expected:
    expect_seen(line)
for line in forbidden.get(route, []):
    if line in seen:
        fail("the player saw: " + line)
unlocked = [line for line in seen if line.startswith("unlocked: ")]
if route == "held-save" and unlocked:
    fail("tips the save already holds were announced: %s" % unlocked)
if route == "held-ending":
    if not unlocked:
        fail("no tip was announced")
    logs = [name for name in os.listdir(".") if name.endswith("_log.html")]
    lines = re.findall(r'<p class="[a-z]+">(.*?)</p>', open(logs[0], encoding="utf-8").read()) if logs else []
    told = [text for text in map(html.unescape, lines)
            if text.startswith("MessageBox: ") and "セーブファイルに保存できませんでした。" in text]
    if len(told) != 1:
        fail("the player was told %d times that the save failed, expected once" % len(told))
if route == "f4":
    sizes = [line for line in seen if line.startswith("title ") and "x" in line]
    if sizes[:3] != ["title 720x576", "title 480x384", "title 720x576"]:
        fail("the window scale did not switch there and back: %s" % sizes)



# The text-fit route's screens: no text pixel of a tip page right of the scroll track's left edge,
# none of the message window's text beside its inner frame.
def differs(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 60


def text_pixels(image, box, excluded=()):
    """The pixels of box (x0, y0, x1, y1) that differ from the background and lie in no excluded box."""
    background = max(image.getcolors(1 << 20), key=lambda entry: entry[0])[1]
    pixels = image.load()
    found = []
    for y in range(max(box[1], 0), min(box[3], image.height)):
        for x in range(max(box[0], 0), min(box[2], image.width)):
            if differs(pixels[x, y], background) and not any(
                    e[0] <= x < e[2] and e[1] <= y < e[3] for e in excluded):
                found.append((x, y))
    return found


def grown(x, y, w, h, margin=3):
    x0, x1 = sorted((x, x + w))
    return (x0 - margin, y - margin, x1 + margin, y + h + margin)


def check_page(name, image, W, H):
    cy = H // 2
    row0_y = int(0.07 * cy) + 7 + 6
    top = int(1.45 * (row0_y + 2))
    bottom = top + int(0.85 * H)
    track_x = int(0.92 * W)
    excluded = [grown(track_x, int((0.8 * k + 0.08) * H), int(0.05 * W), int(0.05 * H)) for k in range(2)]
    excluded.append(grown(int(0.94 * W), int(0.94 * H), int(0.05 * W), int(0.05 * H)))
    # The scroll grab at the top of its track (the page is not scrolled).
    excluded.append(grown(track_x + W // 30, int(0.146 * H) - H // 30, int(0.05 * W) - W // 15, H // 15))
    if len(text_pixels(image, (0, top, track_x, bottom))) < 1000:
        fail("%s: no page text seen" % name)
    beyond = text_pixels(image, (track_x, top, W, bottom), excluded)
    if beyond:
        xs = [x for x, _ in beyond]
        ys = [y for _, y in beyond]
        fail("%s: %d text pixels right of the scroll track's left edge x=%d (x %d-%d, y %d-%d)"
             % (name, len(beyond), track_x, min(xs), max(xs), min(ys), max(ys)))


def check_message(name, image, W, H):
    # The text is centred on a line just inside the inner frame's top, three lines at most.
    cx, cy = W // 2, H // 2
    x, y, w, h = int(0.146 * cx), int(0.24 * cy), int(1.71 * cx), int(0.318 * cy)
    inner = (x + 7, y + 7, x + w - 7, y + h - 7)
    line = inner[1] + H // 80
    cell = 2 * (H * 13 // 480)
    y, h = line - 3 * cell // 2 - 2, 3 * cell + 4
    if len(text_pixels(image, (inner[0], y, inner[2], y + h))) < 50:
        fail("%s: no message text seen" % name)
    beside = text_pixels(image, (0, y, inner[0], y + h)) + text_pixels(image, (inner[2], y, W, y + h))
    if beside:
        fail("%s: %d text pixels beside the message window's inner frame x %d-%d (x %d-%d)"
             % (name, len(beside), inner[0], inner[2], min(p[0] for p in beside), max(p[0] for p in beside)))


if route == "text-fit":
    for name in [line[5:] for line in seen if line.startswith("shot ")]:
        file = os.path.join("shots", name + ".png")
        match = re.fullmatch(r"(page|message)-(\d+)x(\d+)-\d+", name)
        if not match or not os.path.exists(file):
            continue
        image = Image.open(file).convert("RGB")
        check = check_page if match.group(1) == "page" else check_message
        check(name, image, int(match.group(2)), int(match.group(3)))
    if not any(line.startswith("shot message-480x384") for line in seen):
        fail("no message window seen at 480x384")

path = os.path.join("Save", "savedata.bin")
if save is None:
    if os.path.exists(path):
        fail("a save file was written")
elif save == "unchanged":
    if open(path, "rb").read() != open("savedata.before", "rb").read():
        fail("the save file changed")
else:
    data = open(path, "rb").read() if os.path.exists(path) else None
    if data != save:
        fail("save file %s, expected %s" % (data and data.hex(), save.hex()))

# The log: no error line, no missing member of the archive.
log_name = [name for name in os.listdir(".") if name.endswith("_log.html")]
if not log_name:
    fail("no log")
else:
    page = open(log_name[0], encoding="utf-8").read()
    for level, text in re.findall(r'<p class="([a-z]+)">(.*?)</p>', page):
        text = html.unescape(text)
        if level == "error" or "が見つかりません" in text:
            fail("log: [%s] %s" % (level, text))

# The title's steam: in the band above the bottom edge, left of the maker's line, the steam lines'
# blobs lie across the whole width; the three rising particles cover a few columns at most.
if route == "close-title" and os.path.exists(os.path.join("shots", "title-steam.png")):
    image = Image.open(os.path.join("shots", "title-steam.png")).convert("RGB")
    W, H = image.size
    background = (10, 25, 44)
    pixels = image.load()
    top, right = int(0.85 * H), int(0.7 * W)
    columns = sum(1 for x in range(right)
                  if any(max(abs(pixels[x, y][k] - background[k]) for k in range(3)) >= 3 for y in range(top, H)))
    if columns < 0.6 * right:
        fail("title-steam: only %d of %d columns of the band y >= %d differ from the background: no steam"
             % (columns, right, top))
    else:
        print("title-steam: %d of %d columns show steam" % (columns, right))

# Screenshots: each one is a picture, not a flat colour; kept in the build's artifacts.
shots = [line[5:] for line in seen if line.startswith("shot ")]
target = os.path.join(artifacts, route)
# Only the route's own files go: the text-fit route keeps its tip pages in tips/pages/.
for old in os.listdir(target) if os.path.isdir(target) else []:
    if os.path.isfile(os.path.join(target, old)):
        os.remove(os.path.join(target, old))
os.makedirs(target, exist_ok=True)
pages = os.path.join(artifacts, "tips", "pages")
if route == "text-fit":
    shutil.rmtree(pages, ignore_errors=True)
    os.makedirs(pages)
for name in shots:
    file = os.path.join("shots", name + ".png")
    if not os.path.exists(file):
        fail("screenshot missing: " + name)
        continue
    image = Image.open(file).convert("RGB")
    if all(low == high for low, high in image.getextrema()):
        fail("screenshot is a flat colour: " + name)
    shutil.copy(file, os.path.join(pages if name.startswith("page-") else target, name + ".png"))

for text in failures:
    print(text)
if failures:
    print("--- what the player saw:")
    print("\n".join(seen[-40:]))
    # The program's own last words (Wine's report of a fault among them): the rerun starts in a
    # fresh folder, so this is all that stays of a first pass.
    if rc != 0 and os.path.exists("replay.out"):
        print("--- the end of its output:")
        lines = open("replay.out", encoding="utf-8", errors="replace").read().splitlines()
        print("\n".join(lines[-40:]))
    sys.exit(1)
print("ok: route %s (%d screenshots in %s)" % (route, len(shots), target))
