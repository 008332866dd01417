# Judges one picture: the engine's decode equals the reference's within 2 levels a channel (colour
# only where the reference's alpha is not 0, straight alpha), at the same size; or the engine
# refused it with a logged line (a damaged file: refused or given, with a line). An animation's
# every frame (decodeGIFFrames) matches the frame as PIL or ImageMagick composes it.
import os
import re

import numpy as np
from PIL import Image

TOLERANCE = 2
# An entry whose reference went through 8-bit premultiplied samples (tiff2rgba on unassociated
# alpha) says so; its colour is then only known to 255/alpha levels.
PREMULTIPLIED = "tolerance: premultiplied"
# A file made damaged (cut short, a byte changed) says so; it must be refused with a line, or given
# with a line.
DAMAGED = "damaged:"



def compare(base, reference_png, options):
    """None when <base>.rgba/.size match the reference picture, else what differs."""
    reference = np.array(Image.open(reference_png).convert("RGBA"))
    with open(base + ".size") as f:
        width, height = (int(v) for v in f.read().split())
    if (height, width) != reference.shape[:2]:
        return "size %dx%d, the reference %dx%d" % (width, height, reference.shape[1], reference.shape[0])
    decoded = np.fromfile(base + ".rgba", dtype=np.uint8)
    if decoded.size != width * height * 4:
        return "%d bytes of pixels for %dx%d" % (decoded.size, width, height)
    decoded = decoded.reshape(height, width, 4).astype(np.int32)
    reference = reference.astype(np.int32)
    if not decoded.any() and reference.any():
        return "blank (every pixel 0) as a success"
    alpha_off = np.abs(decoded[:, :, 3] - reference[:, :, 3])
    colour_off = np.abs(decoded[:, :, :3] - reference[:, :, :3]).max(axis=2)
    colour_off[reference[:, :, 3] == 0] = 0
    limit = np.full(colour_off.shape, TOLERANCE)
    if PREMULTIPLIED in options:
        a = np.maximum(reference[:, :, 3], 1)
        limit = np.maximum(limit, (255 + a - 1) // a + 1)
    bad = (alpha_off > TOLERANCE) | (colour_off > limit)
    if bad.any():
        y, x = np.argwhere(bad)[0]
        return "%d of %d pixels off (colour up to %d, alpha up to %d); first at (%d,%d): %s, the reference %s" % (
            bad.sum(), bad.size, colour_off.max(), alpha_off.max(), x, y,
            tuple(decoded[y, x]), tuple(reference[y, x]))
    return None

def judge(corpus_dir, entry, status, out_dir, log_line):
    if status == "refused":
        if log_line.strip():
            return "refused", log_line
        return "failed", "refused with nothing logged"
    base = os.path.join(out_dir, entry["name"])
    if DAMAGED in entry["options"]:
        # No reference reads it whole: a picture given must come with a line that says what is wrong.
        if log_line.strip():
            return "decoded", "given with a line: " + log_line
        return "failed", "a damaged file given as a whole picture, nothing logged"
    problem = compare(base, os.path.join(corpus_dir, "reference", entry["name"] + ".png"), entry["options"])
    if problem:
        return "failed", problem
    frames = re.search(r"frames: (\d+)", entry["options"])
    if frames:
        want = int(frames.group(1))
        with open(base + ".frames") as f:
            got = int(f.read().strip() or 0)
        if got != want:
            return "failed", "%d frames, the file has %d" % (got, want)
        for i in range(want):
            reference = os.path.join(corpus_dir, "reference", "%s.frame%d" % (entry["name"], i))
            problem = compare("%s.frame%d" % (base, i), reference + ".png", entry["options"])
            if problem and compare("%s.frame%d" % (base, i), reference + ".alt.png", entry["options"]):
                return "failed", "frame %d: %s" % (i + 1, problem)
    return "decoded", ""
