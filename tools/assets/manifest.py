"""Every archive member the game reads, with the rules its reader relies on."""

PICTURES = [
    "Assets/circleLogo.png", "Assets/titleLogo.png", "Assets/returnButton.png",
    "Assets/calendar.png", "Assets/room.png", "Assets/furniture a1.png",
    "Assets/character1.png", "Assets/neighbor/0315rinjin1.png", "Assets/trueend/waku.png",
    "Assets/stuffed_roll.png",
]

# music: path -> (base volume, looped whole)
MUSIC = {
    "Assets/sound/original/original/tsuki.mp3": (0.4, True),
    "Assets/sound/original/original/oyasumi.mp3": (0.45, True),
    "Assets/sound/original/original/hollowpane.mp3": (0.2, True),
    "Assets/sound/original/original/kaze.wav": (0.35, True),
    "Assets/sound/original/original/estate.mp3": (0.45, True),
    "Assets/sound/original/original/r.mp3": (0.45, False),
}
STAFF_ROLL_MUSIC = "Assets/sound/original/original/r.mp3"

EFFECTS = [
    "Assets/sound/se_old_pack00/paper01.wav",
    "Assets/sound/freeSound/game01/game01/button01b.mp3",
    "Assets/sound/se_old_pack00/puu40.wav",
    "Assets/sound/se_old_pack00/drag01.wav",
    "Assets/sound/se_old_pack00/crash14.wav",
    "Assets/sound/original/SE/gatyan2.wav",
    "Assets/sound/original/SE/osiire.wav",
    "Assets/sound/pocketsound/soundlogo38.mp3",
    "Assets/sound/freeSound/game01/game01/button03b.mp3",
    "Assets/sound/pocketsound/cancel7.mp3",
]

DIARY_PAGES = ["Assets/Diary/%d.txt" % d for d in range(7)]
DIARY_APPENDED = ["Assets/Diary/brokenRadio1to4.txt", "Assets/Diary/movedShelf.txt",
                  "Assets/Diary/brokenRadio5.txt"]
TIPS = ["Assets/Tips/%d.txt" % k for k in range(10)]
TIPS_CONFIG = "Assets/Tips/config.txt"
ENDING = "Assets/trueend/ending.txt"

SEQUENCES = {
    # folder, picture name prefix, stop entries the owner fills
    "bad": ("Assets/badend/", "badend", 0),
    "true": ("Assets/trueend/", "trueend", 3),
}

# documents read paragraph by paragraph (end marker, at most three lines each)
PARAGRAPH_DOCS = DIARY_PAGES + DIARY_APPENDED + [ENDING]
# every text file: source under texts/ -> member
TEXT_SOURCES = {p: p[len("Assets/"):] for p in DIARY_PAGES + DIARY_APPENDED + TIPS + [TIPS_CONFIG, ENDING]}


def sequence_members(pics):
    """pics: {"bad": count, "true": count} -> the sequence members."""
    out = []
    for key, (folder, name, _) in SEQUENCES.items():
        out += ["%s%s%02d.png" % (folder, name, i + 1) for i in range(pics[key])]
        out.append(folder + "delay.txt")
    return out


def fixed_members():
    return (PICTURES + list(MUSIC) + EFFECTS + DIARY_PAGES + DIARY_APPENDED + TIPS
            + [TIPS_CONFIG, ENDING])


# furniture sheet: (row, column) frames the game shows, per row the frame width
FURNITURE_ROW_WIDTH = {0: 66, 1: 66, 2: 66, 3: 33, 4: 33, 5: 66, 6: 66, 7: 66, 8: 33, 9: 66}
FURNITURE_FRAMES = (
    [(0, 0), (0, 1), (0, 6)]                       # radio, broken radio; the table once the diary is taken
    + [(1, c) for c in (0, 1, 2, 3, 5, 6)]         # the diary opening, picked up
    + [(2, c) for c in range(4)]                   # the shelf, pushed
    + [(3, c) for c in range(5)]                   # the mirror
    + [(4, c) for c in range(4)]                   # the waste bin knocked over
    + [(5, c) for c in range(3)]                   # the bed with the doll
    + [(6, c) for c in range(4)]                   # the closet opening
    + [(7, c) for c in range(5)]                   # the child at the radio
    + [(8, c) for c in range(5)]                   # the school bag opening
    + [(9, c) for c in range(5)]                   # the child in bed
)
CHARACTER_FRAME = (33, 73)
CHARACTER_GRID = (7, 4)
NEIGHBOR_FRAME = (48, 32)
NEIGHBOR_FRAMES = [(r, c) for r in range(4) for c in range(3)] + [(0, c) for c in (3, 4, 5)] \
    + [(4, c) for c in range(6)]
LOGICAL = (240, 192)
