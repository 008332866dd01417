#!/usr/bin/python3
"""The kinds' judges against doctored decodes: each judge is given the files a kind's program
writes, made here from a small reference, once as the engine gives them and once doctored as a
fault would; the first must be judged decoded, each doctored one failed.

    run.py <tests/corpus folder> <work folder>
"""

import importlib.util
import json
import os
import shutil
import sys

import numpy as np

HERE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WORK = sys.argv[2] if len(sys.argv) > 2 else "/tmp/corpus-judge-test"
problems = []


def load(kind):
    found = importlib.util.spec_from_file_location("judge_" + kind, os.path.join(HERE, kind, "judge.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def folders(kind):
    corpus, out = os.path.join(WORK, kind, "corpus"), os.path.join(WORK, kind, "out")
    shutil.rmtree(os.path.join(WORK, kind), ignore_errors=True)
    os.makedirs(os.path.join(corpus, "reference"))
    os.makedirs(out)
    return corpus, out


def expect(kind, case, got, want):
    verdict, note = got
    if verdict != want:
        problems.append("%s, %s: judged %s (%s), not %s" % (kind, case, verdict, note, want))
    else:
        print("%s, %s: %s%s" % (kind, case, verdict, (" (" + note[:150] + ")") if note else ""))


# ----- sounds: a clip of 8000 frames at 8 kHz (Vorbis through oggdec, MP3 through mpg123) -----
def sounds():
    judge = load("sounds")
    corpus, out = folders("sounds")
    rate, n = 8000, 8000
    t = np.arange(n) / rate
    clip = np.stack([0.4 * np.sin(2 * np.pi * 440 * t), 0.3 * np.sin(2 * np.pi * 660 * t)], axis=1)
    # As oggdec writes it: 16-bit samples.
    clip = np.round(clip * 32768) / 32768
    rng = np.random.default_rng(3)
    doctored = {
        "as decoded": (clip, "decoded"),
        "the last 4880 of 8000 frames cut": (clip[:n - 4880], "failed"),
        "1105 frames of priming left in": (np.concatenate([np.zeros((1105, 2)), clip]), "failed"),
        "1105 frames of priming, the end cut to the length": (np.concatenate([np.zeros((1105, 2)), clip])[:n], "failed"),
        "a gain of 0.97": (clip * 0.97, "failed"),
        "noise at -32 dB": (clip + rng.normal(0, 10 ** (-32 / 20) * 0.35, clip.shape), "failed"),
    }
    for name, reference in (("clip.ogg", "oggdec"), ("clip.mp3", "mpg123")):
        clip.astype("<f4").tofile(os.path.join(corpus, "reference", name + ".f32"))
        with open(os.path.join(corpus, "reference", name + ".json"), "w") as f:
            json.dump(dict(lossy=True, reference=reference, routes=["load"], rate=rate, channels=2, frames=n), f)
        for case, (samples, want) in doctored.items():
            s16 = np.clip(np.round(samples * 32768), -32768, 32767).astype("<i2")
            s16.tofile(os.path.join(out, name + ".load.s16"))
            with open(os.path.join(out, name + ".load.txt"), "w") as f:
                f.write("%d %d\n" % (rate, samples.shape[0]))
            entry = dict(index=0, name=name, path=name, tool="test", options="")
            expect("sounds " + name, case, judge.judge(corpus, entry, "ok", out, "@route load"), want)


# ----- archives: one deflated member with a UTF-8 name, one stored member -----
def archives():
    judge = load("archives")
    corpus, out = folders("archives")
    members = [dict(name="日本語.txt", size=5, method=8, flags=0x800, raw_name="日本語.txt".encode().hex(),
                    encrypted=False, directory=False, crc=0x12345678, read_by="zipfile"),
               dict(name="a.txt", size=3, method=0, flags=0, raw_name=b"a.txt".hex(), encrypted=False,
                    directory=False, crc=0x0abcdef0, read_by="zipfile")]
    with open(os.path.join(corpus, "reference", "x.zip.json"), "w", encoding="utf-8") as f:
        json.dump(dict(opens=True, members=members), f, ensure_ascii=False)
    method8 = "ZIPReader: メンバー 0 の圧縮方式 8 には対応していないため、展開しませんでした。"
    damaged = "ZIPReader: メンバー 0 は壊れている (CRC が合わないか、圧縮データが正しくない) ため、展開しませんでした。"
    encrypted = "ZIPReader: メンバー 1 は暗号化されているため、展開しませんでした。"
    garbled = "日本語.txt".encode("utf-8").decode("cp932", "replace")
    cases = {
        "as extracted": (["0\tok\t5\t12345678\t-\t日本語.txt", "1\tok\t3\t0abcdef0\t-\ta.txt"], "", "decoded"),
        "a flagged UTF-8 name read in the code page": (
            ["0\tok\t5\t12345678\t-\t" + garbled, "1\tok\t3\t0abcdef0\t-\ta.txt"], "", "failed"),
        "a deflated member refused as method 8": (
            ["0\tfailed\t0\t00000000\t-\t日本語.txt", "1\tok\t3\t0abcdef0\t-\ta.txt"], method8 + " || @member 0", "failed"),
        "a deflated member called damaged": (
            ["0\tfailed\t0\t00000000\t-\t日本語.txt", "1\tok\t3\t0abcdef0\t-\ta.txt"], damaged + " || @member 0", "failed"),
        "a stored member refused as encrypted": (
            ["0\tok\t5\t12345678\t-\t日本語.txt", "1\tfailed\t0\t00000000\t-\ta.txt"],
            "@member 0 || " + encrypted + " || @member 1", "failed"),
        "a member's bytes wrong": (["0\tok\t5\t12345679\t-\t日本語.txt", "1\tok\t3\t0abcdef0\t-\ta.txt"], "", "failed"),
    }
    # An unflagged name of UTF-8 bytes, read by the rule the judge does not hold (in the code page,
    # or as UTF-8, as UNFLAGGED_WELL_FORMED_UTF8 says).
    unflagged = "名前.txt".encode("utf-8")
    members.append(dict(name="x", size=1, method=0, flags=0, raw_name=unflagged.hex(), encrypted=False,
                        directory=False, crc=0x11111111, read_by="zipfile"))
    with open(os.path.join(corpus, "reference", "x.zip.json"), "w", encoding="utf-8") as f:
        json.dump(dict(opens=True, members=members), f, ensure_ascii=False)
    held = judge.expected_name(members[2], 932)
    other = unflagged.decode("utf-8") if held != unflagged.decode("utf-8") else judge.windows_932(unflagged)
    third = "2\tok\t1\t11111111\t-\t"
    for case in list(cases):
        cases[case][0].append(third + held)
    cases["an unflagged name read by the rule not held"] = (
        ["0\tok\t5\t12345678\t-\t日本語.txt", "1\tok\t3\t0abcdef0\t-\ta.txt", third + other], "", "failed")
    for case, (rows, log, want) in cases.items():
        with open(os.path.join(out, "x.zip.open.txt"), "w") as f:
            f.write("opened\n932\n-\n")
        with open(os.path.join(out, "x.zip.members.tsv"), "w", encoding="utf-8") as f:
            f.write("\n".join(rows) + "\n")
        entry = dict(index=0, name="x.zip", path="x.zip", tool="test", options="")
        expect("archives", case, judge.judge(corpus, entry, "ok", out, "@open || " + log), want)


# ----- models: a quad (two triangles) and a triangle, one material -----
def models():
    judge = load("models")
    corpus, out = folders("models")
    # A quad, a triangle and a degenerate triangle (three corners on a line).
    vertices = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0, 0, 2, 0, 1, 2, 0, 2, 2, 0]
    assimp = dict(meshes=[dict(name="m", materialindex=1, vertices=vertices, faces=[[0, 1, 2, 3], [4, 5, 6], [7, 8, 9]],
                                 texturecoords=[[0.0] * 20], numuvcomponents=[2])],
                  materials=[dict(properties=[dict(key="?mat.name", semantic=0, value="DefaultMaterial")]),
                             dict(properties=[dict(key="?mat.name", semantic=0, value="red"),
                                              dict(key="$clr.diffuse", semantic=0, value=[1, 0, 0])])])
    counted = dict(materials={"red": dict(resolved=True, kd=[1, 0, 0], map_kd="", stated=["Kd"], triangles=3, area=1.5)})
    with open(os.path.join(corpus, "reference", "q.obj.assimp.json"), "w") as f:
        json.dump(assimp, f)
    with open(os.path.join(corpus, "reference", "q.obj.json"), "w") as f:
        json.dump(counted, f)
    p = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (3, 0, 0), (2, 1, 0)]
    whole = [(0, 1, 2), (0, 2, 3), (4, 5, 6)]

    def write(triangles, kd="1.00000 0.00000 0.00000", uv_of=lambda i: (0.0, 1.0)):
        area = sum(0.5 * abs((p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[c][0] - p[a][0]) * (p[b][1] - p[a][1]))
                   for a, b, c in triangles)
        zero = "0.00000 0.00000 0.00000"
        with open(os.path.join(out, "q.obj.shapes.tsv"), "w") as f:
            f.write("\t".join(["m", "red", str(len(triangles)), "%.6f" % area, "", zero, kd, zero, zero, zero,
                               "1.0", "1.0", "1.0", "0", "", "", "", ""]) + "\n")
        with open(os.path.join(out, "q.obj.corners.tsv"), "w") as f:
            for tri in triangles:
                for i in tri:
                    f.write("0\t%g %g %g\t%g %g\t0 0 1\n" % (p[i] + uv_of(i)))

    warning = "OBJ ファイル: マテリアルライブラリ \"x.mtl\" を読み込めません。"
    not_made = "OBJ ファイル: 縮退した面の三角形 %d 個を作れませんでした。"
    cases = {
        "as imported, the degenerate triangle counted": (whole, {}, not_made % 1, "decoded"),
        "the degenerate triangle not made, nothing logged": (whole, {}, "", "failed"),
        "half the triangles dropped, an unrelated warning logged": (whole[:1] + whole[2:], {}, warning + " || " + not_made % 1, "failed"),
        "a triangle dropped, the line counting it": (whole[:2], {}, not_made % 2, "failed"),
        "a wrong diffuse colour": (whole, dict(kd="0.60000 0.60000 0.60000"), not_made % 1, "failed"),
        "a texture coordinate the file does not have": (whole, dict(uv_of=lambda i: (0.5, 0.5) if i == 2 else (0.0, 1.0)),
                                                        not_made % 1, "failed"),
    }
    for case, (triangles, extra, log, want) in cases.items():
        write(triangles, **extra)
        entry = dict(index=0, name="q.obj", path="q.obj", tool="test", options="")
        expect("models", case, judge.judge(corpus, entry, "ok", out, log), want)


# ----- MIDI: a tempo, a note on and its note off (as a note on of velocity 0) -----
def midi():
    judge = load("midi")
    corpus, out = folders("midi")
    events = [[0, [0xFF, 0x51, 3, 7, 0xA1, 0x20]], [0, [0x90, 60, 100]], [96, [0x90, 60, 0]]]
    with open(os.path.join(corpus, "reference", "m.mid.json"), "w") as f:
        json.dump(dict(opens=True, division=96, type=0, events=events), f)
    rows = ["0\tff\t0\t0\t51\t07a120", "0\t90\t60\t100\t00\t", "96\t90\t60\t0\t00\t", "96\tff\t0\t0\t2f\t"]
    cases = {
        "as read": (rows, "decoded"),
        "the note off a tick late": (rows[:2] + ["97\t90\t60\t0\t00\t"] + rows[3:], "failed"),
        "the note off lost": (rows[:2] + rows[3:], "failed"),
        "a data byte of running status read as the next status": (rows[:1] + ["0\t90\t60\t0\t00\t"] + rows[2:], "failed"),
        "the tempo's bytes wrong": (["0\tff\t0\t0\t51\t07a121"] + rows[1:], "failed"),
    }
    for case, (lines, want) in cases.items():
        with open(os.path.join(out, "m.mid.events.tsv"), "w") as f:
            f.write("division\t96\n" + "\n".join(lines) + "\n")
        entry = dict(index=0, name="m.mid", path="m.mid", tool="test", options="")
        expect("midi", case, judge.judge(corpus, entry, "ok", out, ""), want)


sounds()
archives()
models()
midi()
if problems:
    print("\n".join(["judge test: failed"] + problems), file=sys.stderr)
    sys.exit(1)
print("judge test: passed")
