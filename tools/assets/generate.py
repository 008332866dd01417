#!/usr/bin/python3
"""Generates the game's asset tree: pictures, picture sequences, music, sound
effects and texts, all made here from code and authored text sources.

    /usr/bin/python3 tools/assets/generate.py OUT_DIR [--jobs N]

writes OUT_DIR/Assets/... with exactly the member names the game reads.
The output is the same, byte for byte, on every run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True      # keep the source folder clean
sys.path.insert(0, HERE)

import manifest as M                       # noqa: E402
import texts as T                          # noqa: E402

MUSIC_KBPS = 96
EFFECT_KBPS = 64


def _write(out, member, data):
    path = os.path.join(out, *member.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def _png_bytes(canvas):
    import io
    from draw import save_png
    buf = io.BytesIO()
    save_png(canvas, buf)
    return buf.getvalue()


# ----------------------------------------------------------------- pictures --
def picture_job(name):
    """Renders one picture group; returns [(member, bytes)]."""
    import pictures_ui as U
    if name == "ui":
        return [("Assets/circleLogo.png", _png_bytes(U.circle_logo())),
                ("Assets/titleLogo.png", _png_bytes(U.title_logo())),
                ("Assets/returnButton.png", _png_bytes(U.return_button())),
                ("Assets/calendar.png", _png_bytes(U.calendar())),
                ("Assets/trueend/waku.png", _png_bytes(U.waku())),
                ("Assets/stuffed_roll.png", _png_bytes(U.staff_roll()))]
    if name == "room":
        import pictures_room as R
        import pictures_furniture as F
        import sprites_child as C
        import sprites_neighbor as NB
        sheet, _ = F.furniture_sheet()
        return [("Assets/room.png", _png_bytes(R.room_picture())),
                ("Assets/furniture a1.png", _png_bytes(sheet)),
                ("Assets/character1.png", _png_bytes(C.character_sheet())),
                ("Assets/neighbor/0315rinjin1.png", _png_bytes(NB.neighbor_sheet()))]
    import pictures_sequences as S
    folder, prefix, _ = M.SEQUENCES[name]
    pics = S.bad_pictures() if name == "bad" else S.true_pictures()
    script = S.bad_script() if name == "bad" else S.true_script()
    out = [("%s%s%02d.png" % (folder, prefix, i + 1), _png_bytes(p)) for i, p in enumerate(pics)]
    out.append((folder + "delay.txt", T.delay_script(script)))
    return out


# ------------------------------------------------------------------- sounds --
def sound_job(args):
    """Renders one sound (and encodes it when it is an MP3); returns [(member, bytes)]."""
    member, tmp = args
    import numpy as np
    import audio_io as A
    import music
    import sfx
    import pictures_ui as U
    base = os.path.basename(member)
    if member in M.MUSIC:
        if base == "kaze.wav":
            x, sr = music.kaze()
            return [(member, A.wav_bytes(x, sr))]
        if member == M.STAFF_ROLL_MUSIC:
            frames = U.ROLL_H * 10 // 9 + 10    # the frames the roll takes, plus the fade-in
            x = music.staff_roll(frames / 60.0 + 1.0)
        else:
            x = getattr(music, os.path.splitext(base)[0])()
        mono, kbps = False, MUSIC_KBPS
    else:
        kind, fn = sfx.EFFECTS[member]
        x = fn()
        if kind == "wav":
            return [(member, A.wav_bytes(x, 44100))]
        mono, kbps = True, EFFECT_KBPS
    looped = member in M.MUSIC and M.MUSIC[member][1]
    wav = os.path.join(tmp, base + ".wav")
    mp3 = os.path.join(tmp, base)
    A.write_wav(wav, A.with_loop_context(x, 44100) if looped else x, 44100)
    subprocess.check_call(A.lame_command(wav, mp3, kbps, mono))
    with open(mp3, "rb") as f:
        data = f.read()
    if looped:
        data = A.hide_loop_context(data)
    os.remove(wav)
    os.remove(mp3)
    return [(member, data)]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", help="folder that receives Assets/")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    a = ap.parse_args(argv)
    if shutil.which("lame") is None:
        sys.exit("generate.py: 'lame' is needed to write the MP3 members")
    t0 = time.time()
    root = os.path.join(a.out, "Assets")
    if os.path.isdir(root):
        shutil.rmtree(root)
    tmp = tempfile.mkdtemp(prefix="hollowpane-assets-")
    try:
        # the longest jobs first, so that the pool stays busy
        sounds = sorted(list(M.MUSIC) + M.EFFECTS, key=lambda m: (m not in M.MUSIC, m))
        jobs = [(sound_job, (m, tmp)) for m in sounds] + \
               [(picture_job, g) for g in ("true", "bad", "room", "ui")]
        with Pool(a.jobs) as pool:
            results = [pool.apply_async(fn, (arg,)) for fn, arg in jobs]
            members = []
            for r in results:
                members += r.get()
        for rel_member, rel_src in sorted(M.TEXT_SOURCES.items()):
            members.append((rel_member, T.encode(T.source(rel_src))))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    total = 0
    for member, data in sorted(members):
        _write(a.out, member, data)
        total += len(data)
    print("generate.py: %d members, %d bytes, %.1f s" % (len(members), total, time.time() - t0))


if __name__ == "__main__":
    main()
