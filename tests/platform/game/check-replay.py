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
routes = {
    "true": (["title menu without tips", "ending: true", "staff roll: no", "staff roll: yes", "closing text",
              "choose 2 on day 6", "title: end"], UNLOCKED_01),
    "fifth": (["ending: fifth day", "choose 1 on day 4", "title: end"], UNLOCKED_12),
    "bad": (["choose 9 on day 5", "ending: bad", "title: end"], UNLOCKED_12),
    "close-ending": (["ending: fifth day", "close window"], UNLOCKED_12),
    "quit": (["press Q", "quit: no", "continued after no", "open the log, then press Q", "diary log after the quit prompt",
              "quit: yes", "title: end"], None),
    "f4": (["title 720x576", "title 480x384", "title: end"], None),
    "close-title": (["title menu without tips", "close window"], None),
    "tips": (["title menu with tips", "tip row 0 open", "tip row 1 locked", "tip row 2 open", "tip row 3 locked",
              "tip row 4 locked", "open tip 0", "tip page open", "return missed on the page", "return missed on the list",
              "open tip 0 again", "tip page open again", "leave tips", "title: end"], "unchanged"),
}
expected, save = routes[route]
# What a route must not reach: the other endings.
forbidden = {
    "bad": ["ending: true", "ending: fifth day"],
    "fifth": ["ending: true", "ending: bad"],
    "true": ["ending: fifth day", "ending: bad"],
}

if rc != 0:
    fail("exit code %d, expected 0" % rc)
for line in expected:
    expect_seen(line)
for line in forbidden.get(route, []):
    if line in seen:
        fail("the player saw: " + line)
if route == "f4":
    sizes = [line for line in seen if line.startswith("title ") and "x" in line]
    if sizes[:3] != ["title 720x576", "title 480x384", "title 720x576"]:
        fail("the window scale did not switch there and back: %s" % sizes)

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

# Screenshots: each one is a picture, not a flat colour; kept in the build's artifacts.
shots = [line[5:] for line in seen if line.startswith("shot ")]
target = os.path.join(artifacts, route)
shutil.rmtree(target, ignore_errors=True)
os.makedirs(target, exist_ok=True)
for name in shots:
    file = os.path.join("shots", name + ".png")
    if not os.path.exists(file):
        fail("screenshot missing: " + name)
        continue
    image = Image.open(file).convert("RGB")
    if all(low == high for low, high in image.getextrema()):
        fail("screenshot is a flat colour: " + name)
    shutil.copy(file, os.path.join(target, name + ".png"))

for text in failures:
    print(text)
if failures:
    print("--- what the player saw:")
    print("\n".join(seen[-40:]))
    sys.exit(1)
print("ok: route %s (%d screenshots in %s)" % (route, len(shots), target))
