"""Trains the drawn-face cascade ("faceAnime.xml") and writes it as OpenCV cascade XML packed
in a ZIP archive.

    train_cascade.py [--cache <folder>] <negatives folder> <output .zip>

Positives are drawn faces (drawn_faces.py); negatives are every 24 x 24 window, at every scale
the detector looks at, of the PNG pictures below <negatives folder> (the game's pictures, which
hold no faces). Each stage is a gentle AdaBoost of Haar-feature stumps, trained on the positives
the earlier stages keep and on negatives those stages still accept, until it keeps 99.5 % of the
positives and at most 30 % of the negatives; training stops when no negative window is accepted.

Windows are evaluated as OpenCV's detector does: the grey image of its fixed-point conversion,
shrunk by its bilinear resize for each scale (a factor of 1.1 apart), a window rejected when the deviation of its inner area is 10 or less, feature sums divided by the
area times that deviation.

Training takes minutes, so with --cache the archive is kept in <folder> under a hash of this
script, the generator and the negatives, and reused while none of them changes.
"""
import argparse
import hashlib
import io
import os
import random
import shutil
import sys
import time
import zipfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drawn_faces  # noqa: E402

W = 24
POSITIVES = 1200
NEGATIVES_PER_STAGE = 2400
FEATURES = 2000
MAX_STAGES = 25
MAX_WEAK = 60
MIN_HIT = 0.995
MAX_FALSE_ALARM = 0.3
SCALE = 1.1
SEED = 20161


def grey(img):
    """OpenCV's fixed-point RGB to grey conversion."""
    a = np.asarray(img.convert("RGB"), dtype=np.int64)
    return ((a[..., 0] * 4899 + a[..., 1] * 9617 + a[..., 2] * 1868 + 8192) >> 14).astype(np.uint8)


def resize_linear(a, width, height):
    """A grey image resized as OpenCV's bilinear resize does (no smoothing when shrinking)."""
    def axis(n_src, n_dst):
        x = (np.arange(n_dst) + 0.5) * (n_src / n_dst) - 0.5
        x = np.clip(x, 0, None)
        i0 = np.minimum(np.floor(x).astype(np.int64), n_src - 1)
        i1 = np.minimum(i0 + 1, n_src - 1)
        return i0, i1, (x - i0).astype(np.float64)
    y0, y1, fy = axis(a.shape[0], height)
    x0, x1, fx = axis(a.shape[1], width)
    f = a.astype(np.float64)
    rows = f[y0] * (1 - fy)[:, None] + f[y1] * fy[:, None]
    out = rows[:, x0] * (1 - fx)[None, :] + rows[:, x1] * fx[None, :]
    return np.clip(np.floor(out + 0.5), 0, 255).astype(np.uint8)


def integral(a):
    """Integral image with a zero first row and column (any leading axes)."""
    a = a.astype(np.int64)
    s = np.zeros(a.shape[:-2] + (a.shape[-2] + 1, a.shape[-1] + 1), dtype=np.int64)
    s[..., 1:, 1:] = a.cumsum(-2).cumsum(-1)
    return s


# ---------------------------------------------------------------- features

def haar_features(rng, count):
    """Random upright Haar features of the basic set: (list of (x, y, w, h, weight)) each."""
    feats = set()
    kinds = [(2, 1), (1, 2), (3, 1), (1, 3), (2, 2)]
    while len(feats) < count:
        kx, ky = rng.choice(kinds)
        dx = rng.randint(1, W // kx)
        dy = rng.randint(1, W // ky)
        x = rng.randint(0, W - kx * dx)
        y = rng.randint(0, W - ky * dy)
        feats.add((kx, ky, x, y, dx, dy))
    out = []
    for kx, ky, x, y, dx, dy in sorted(feats):
        whole = (x, y, kx * dx, ky * dy, -1.0)
        if (kx, ky) == (2, 1):
            rects = [whole, (x + dx, y, dx, dy, 2.0)]
        elif (kx, ky) == (1, 2):
            rects = [whole, (x, y + dy, dx, dy, 2.0)]
        elif (kx, ky) == (3, 1):
            rects = [whole, (x + dx, y, dx, dy, 3.0)]
        elif (kx, ky) == (1, 3):
            rects = [whole, (x, y + dy, dx, dy, 3.0)]
        else:
            rects = [whole, (x, y, dx, dy, 2.0), (x + dx, y + dy, dx, dy, 2.0)]
        out.append(rects)
    return out


def rect_sum(ii, x, y, w, h, oy=0, ox=0, ny=None, nx=None):
    """Sums of the rectangle over windows: ii (..., H+1, W+1); with ny/nx, for every window
    position (oy..oy+ny, ox..ox+nx) of a large integral image."""
    if ny is None:
        return ii[..., y + h, x + w] - ii[..., y, x + w] - ii[..., y + h, x] + ii[..., y, x]
    def S(r, c):
        return ii[r:r + ny, c:c + nx]
    return S(y + h, x + w) - S(y, x + w) - S(y + h, x) + S(y, x)


def norm_factor(ii, sq, **kw):
    """1 / (area x deviation) of the inner window; 0 where the window is rejected."""
    area = (W - 2) * (W - 2)
    s = rect_sum(ii, 1, 1, W - 2, W - 2, **kw).astype(np.float64)
    q = rect_sum(sq, 1, 1, W - 2, W - 2, **kw).astype(np.float64)
    nf = area * q - s * s
    with np.errstate(divide="ignore", invalid="ignore"):
        inv = np.where(nf > 0, 1.0 / np.sqrt(np.maximum(nf, 1e-12)), 0.0).astype(np.float32)
    inv[area * inv >= 0.1] = 0.0
    return inv


def feature_value(feat, ii, inv, **kw):
    v = np.zeros(inv.shape, dtype=np.float32)
    for x, y, w, h, wt in feat:
        v += np.float32(wt) * rect_sum(ii, x, y, w, h, **kw).astype(np.float32)
    return v * inv


# ---------------------------------------------------------------- samples

class Pool:
    """Every window of every level of the negative pictures' pyramids, as the positions (per
    level) the cascade so far still accepts."""

    def __init__(self, pictures):
        self.levels = []
        for a in pictures:
            h, w = a.shape
            f = 1.0
            while True:
                sw, sh = int(round(w / f)), int(round(h / f))
                if sw < W or sh < W:
                    break
                level = resize_linear(a, sw, sh) if f > 1.0 else a
                ii = integral(level)
                sq = integral(level.astype(np.int64) ** 2)
                inv = norm_factor(ii, sq, oy=0, ox=0, ny=sh - W + 1, nx=sw - W + 1)
                ys, xs = np.nonzero(inv > 0)
                self.levels.append([ii, inv[ys, xs], ys, xs])
                f *= SCALE

    def count(self):
        return int(sum(len(l[1]) for l in self.levels))

    @staticmethod
    def windows(ii, ys, xs):
        """The 25 x 25 integral images of the windows at (ys, xs), each starting at zero."""
        r = np.arange(W + 1)
        block = ii[ys[:, None, None] + r[None, :, None], xs[:, None, None] + r[None, None, :]]
        return block - block[:, 0:1, :] - block[:, :, 0:1] + block[:, 0:1, 0:1]

    def apply_stage(self, stage, feats):
        for l in self.levels:
            ii, inv, ys, xs = l
            if len(inv) == 0:
                continue
            ny, nx = ii.shape[0] - W, ii.shape[1] - W
            total = np.zeros(len(inv), dtype=np.float32)
            if len(inv) * 50 > ny * nx:
                # many windows left: feature sums over the whole level, then those windows
                for fi, thr, left, right in stage["weak"]:
                    raw = np.zeros((ny, nx), dtype=np.float32)
                    for x, y, w, h, wt in feats[fi]:
                        raw += np.float32(wt) * rect_sum(ii, x, y, w, h, oy=0, ox=0, ny=ny, nx=nx).astype(np.float32)
                    v = raw[ys, xs] * inv
                    total += np.where(v < thr, np.float32(left), np.float32(right))
            else:
                for start in range(0, len(inv), 4096):
                    part = slice(start, start + 4096)
                    wins = self.windows(ii, ys[part], xs[part])
                    for fi, thr, left, right in stage["weak"]:
                        v = feature_value(feats[fi], wins, inv[part])
                        total[part] += np.where(v < thr, np.float32(left), np.float32(right))
            keep = total >= stage["threshold"]
            l[1], l[2], l[3] = inv[keep], ys[keep], xs[keep]

    def sample(self, rng, n):
        """Up to n accepted windows as 25 x 25 integral images, with their norm factors."""
        where = [(li, i) for li, l in enumerate(self.levels) for i in range(len(l[1]))]
        if len(where) > n:
            where = rng.sample(where, n)
        iis = np.zeros((len(where), W + 1, W + 1), dtype=np.int64)
        invs = np.zeros(len(where), dtype=np.float32)
        for k, (li, i) in enumerate(where):
            ii, inv, ys, xs = self.levels[li]
            iis[k] = self.windows(ii, ys[i:i + 1], xs[i:i + 1])[0]
            invs[k] = inv[i]
        return iis, invs


def positives():
    faces = np.stack([grey(drawn_faces.face(SEED + i, W)) for i in range(POSITIVES)])
    ii = integral(faces)
    sq = integral(faces.astype(np.int64) ** 2)
    inv = norm_factor(ii, sq)
    keep = inv > 0
    return ii[keep], inv[keep]


# ---------------------------------------------------------------- boosting

def cascade_passes(stages, feats, ii, inv):
    alive = inv > 0
    for st in stages:
        total = np.zeros(len(inv), dtype=np.float32)
        for fi, thr, left, right in st["weak"]:
            v = feature_value(feats[fi], ii, inv)
            total += np.where(v < thr, np.float32(left), np.float32(right))
        alive &= total >= st["threshold"]
    return alive


def train_stage(feats, pos, neg):
    (pii, pinv), (nii, ninv) = pos, neg
    ii = np.concatenate([pii, nii])
    inv = np.concatenate([pinv, ninv])
    y = np.concatenate([np.ones(len(pinv)), -np.ones(len(ninv))]).astype(np.float64)
    n = len(y)
    values = np.stack([feature_value(f, ii, inv) for f in feats])          # (F, n)
    order = np.argsort(values, axis=1, kind="stable")
    sorted_values = np.take_along_axis(values, order, axis=1)
    ys = y[order]
    # a split after position k needs a change of value there
    valid = sorted_values[:, 1:] > sorted_values[:, :-1]
    w = np.where(y > 0, 0.5 / len(pinv), 0.5 / len(ninv))
    total_sum = np.zeros(n, dtype=np.float32)
    weak = []
    npos = len(pinv)
    while len(weak) < MAX_WEAK:
        ws = w[order]
        wl = np.cumsum(ws, axis=1)[:, :-1]
        sl = np.cumsum(ws * ys, axis=1)[:, :-1]
        wt, st = w.sum(), (w * y).sum()
        wr, sr = wt - wl, st - sl
        with np.errstate(divide="ignore", invalid="ignore"):
            gain = np.where(valid, sl * sl / np.maximum(wl, 1e-300) + sr * sr / np.maximum(wr, 1e-300), -1.0)
        best = int(np.argmax(gain))
        fi, k = divmod(best, n - 1)
        thr = float((sorted_values[fi, k] + sorted_values[fi, k + 1]) / 2)
        left = float(sl[fi, k] / wl[fi, k])
        right = float(sr[fi, k] / wr[fi, k])
        h = np.where(values[fi] < np.float32(thr), left, right)
        weak.append((fi, np.float32(thr), np.float32(left), np.float32(right)))
        total_sum += h.astype(np.float32)
        w = w * np.exp(-y * h)
        w /= w.sum()
        ps = np.sort(total_sum[:npos])
        threshold = np.float32(ps[int((1.0 - MIN_HIT) * npos)] - 1e-4)
        fa = float((total_sum[npos:] >= threshold).mean())
        if fa <= MAX_FALSE_ALARM:
            break
    return {"weak": weak, "threshold": threshold, "false_alarm": fa}


# ---------------------------------------------------------------- output

def cascade_xml(stages, feats):
    used = sorted({fi for st in stages for fi, *_ in st["weak"]})
    index = {fi: i for i, fi in enumerate(used)}
    o = ['<?xml version="1.0"?>', "<!-- Drawn-face detector, trained by tools/cascade/train_cascade.py. -->",
         "<opencv_storage>", '<cascade type_id="opencv-cascade-classifier">',
         "  <stageType>BOOST</stageType>", "  <featureType>HAAR</featureType>",
         "  <height>%d</height>" % W, "  <width>%d</width>" % W,
         "  <stageParams>", "    <boostType>GAB</boostType>", "    <minHitRate>%.9g</minHitRate>" % MIN_HIT,
         "    <maxFalseAlarm>%.9g</maxFalseAlarm>" % MAX_FALSE_ALARM, "    <weightTrimRate>1.</weightTrimRate>",
         "    <maxDepth>1</maxDepth>", "    <maxWeakCount>%d</maxWeakCount></stageParams>" % MAX_WEAK,
         "  <featureParams>", "    <maxCatCount>0</maxCatCount>", "    <featSize>1</featSize>",
         "    <mode>BASIC</mode></featureParams>",
         "  <stageNum>%d</stageNum>" % len(stages), "  <stages>"]
    for st in stages:
        o += ["    <_>", "      <maxWeakCount>%d</maxWeakCount>" % len(st["weak"]),
              "      <stageThreshold>%.9g</stageThreshold>" % st["threshold"], "      <weakClassifiers>"]
        for fi, thr, left, right in st["weak"]:
            o += ["        <_>", "          <internalNodes>",
                  "            0 -1 %d %.9g</internalNodes>" % (index[fi], thr),
                  "          <leafValues>", "            %.9g %.9g</leafValues></_>" % (left, right)]
        o += ["      </weakClassifiers></_>"]
    o += ["  </stages>", "  <features>"]
    for fi in used:
        o += ["    <_>", "      <rects>"]
        o += ["        <_>", ]
        rects = ["%d %d %d %d %.1f" % r for r in feats[fi]]
        o[-1:] = []
        for r in rects:
            o += ["        <_>", "          %s</_>" % r]
        o[-1] += "</rects>"
        o += ["      <tilted>0</tilted></_>"]
    o += ["  </features>", "</cascade>", "</opencv_storage>", ""]
    return "\n".join(o)


def zip_bytes(name, data):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(name, date_time=(2016, 8, 12, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
    return buf.getvalue()


def negative_pictures(folder):
    files = []
    for root, _, names in os.walk(folder):
        files += [os.path.join(root, n) for n in names if n.lower().endswith(".png")]
    return sorted(files)


def recipe_hash(pictures):
    h = hashlib.sha256()
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("train_cascade.py", "drawn_faces.py"):
        with open(os.path.join(here, name), "rb") as f:
            h.update(f.read())
    for p in pictures:
        with open(p, "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()[:16]


def train(pictures):
    rng = random.Random(SEED)
    feats = haar_features(rng, FEATURES)
    arrays = []
    for p in pictures:
        a = grey(Image.open(p).convert("RGBA").convert("RGB"))
        arrays.append(a)
    pool = Pool(arrays)
    pos = positives()
    stages = []
    started = time.time()
    while len(stages) < MAX_STAGES:
        left = pool.count()
        if left == 0:
            break
        keep = cascade_passes(stages, feats, *pos)
        p = (pos[0][keep], pos[1][keep])
        neg = pool.sample(rng, NEGATIVES_PER_STAGE)
        st = train_stage(feats, p, neg)
        stages.append(st)
        pool.apply_stage(st, feats)
        print("train_cascade: stage %d: %d weak, %d positives, %d of %d negative windows left (%.0f s)"
              % (len(stages), len(st["weak"]), int(keep.sum()), pool.count(), left, time.time() - started))
    return cascade_xml(stages, feats)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cache")
    ap.add_argument("negatives")
    ap.add_argument("output")
    a = ap.parse_args()
    pictures = negative_pictures(a.negatives)
    if not pictures:
        sys.exit("train_cascade: no PNG pictures below %s" % a.negatives)
    cached = os.path.join(a.cache, "faceAnime-%s.zip" % recipe_hash(pictures)) if a.cache else None
    if cached and os.path.isfile(cached):
        shutil.copyfile(cached, a.output)
        print("train_cascade: reused %s" % cached)
        return
    data = zip_bytes("faceAnime.xml", train(pictures).encode("ascii"))
    tmp = a.output + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, a.output)
    if cached:
        try:
            os.makedirs(a.cache, exist_ok=True)
            shutil.copyfile(a.output, cached + ".part")
            os.replace(cached + ".part", cached)
        except OSError as e:
            print("train_cascade: not cached in %s: %s" % (a.cache, e), file=sys.stderr)


if __name__ == "__main__":
    main()
