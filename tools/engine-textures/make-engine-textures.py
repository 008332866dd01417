#!/usr/bin/env python3
"""Writes the engine's own mask textures as PNG files under <folder>/engine_textures/.

    make-engine-textures.py <folder>

circle<N>.png (N = 128, 64, 32, 16, 8, 4): a white disc of diameter N filling the square, its alpha
the exact share of each texel the disc covers (the vertical extent is integrated exactly, the
horizontal one with 256 samples per texel).

box-shadow<N>.png (N = 256, 128, 64, 32, 16, 8): white, its alpha the product of two Gaussian
edge profiles f(x) f(y), a box blurred by a Gaussian. Along each axis the texels from the nearer
edge to the centre, i = 0 ... N/2 - 1, sit at t = i / (N/2 - 1); f(t) is the normal distribution
function at 6 t - 3 (the shadowed box's edge half way, sigma a sixth of the fade), rescaled so
that the edge texel is exactly 0 and the centre texels exactly 1 at every size, and the two
texels around the box's edge average exactly 1/2.

The output depends only on this script; tools/pack-archive.py packs the folder.
"""
import math
import os
import sys

import numpy as np
from PIL import Image

CIRCLE_SIZES = (128, 64, 32, 16, 8, 4)
SHADOW_SIZES = (256, 128, 64, 32, 16, 8)
CIRCLE_SAMPLES = 256


def circle_alpha(n):
    """Coverage of each texel of an n x n square by the disc of radius n/2 at its centre."""
    r = n / 2.0
    # Sample x inside each texel column; the disc's vertical extent at x is exact.
    xs = (np.arange(n * CIRCLE_SAMPLES) + 0.5) / CIRCLE_SAMPLES - r
    half = np.sqrt(np.clip(r * r - xs * xs, 0.0, None))
    rows = np.arange(n, dtype=np.float64) - r
    lo = np.maximum(rows[:, None], -half[None, :])
    hi = np.minimum(rows[:, None] + 1.0, half[None, :])
    covered = np.clip(hi - lo, 0.0, 1.0)
    coverage = covered.reshape(n, n, CIRCLE_SAMPLES).mean(axis=2)
    return coverage


def phi(t):
    return 0.5 * (1.0 + math.erf(t / math.sqrt(2.0)))


def shadow_profile(n):
    """The rescaled edge profile of the n texels along one axis."""
    half = n // 2
    low, high = phi(-3.0), phi(3.0)
    values = []
    for i in range(n):
        d = i if i < half else n - 1 - i
        t = d / (half - 1)
        values.append((phi(6.0 * t - 3.0) - low) / (high - low))
    return np.clip(np.array(values), 0.0, 1.0)


def rgba_white(alpha):
    a = np.clip(np.floor(alpha * 255.0 + 0.5), 0, 255).astype(np.uint8)
    out = np.full(a.shape + (4,), 255, dtype=np.uint8)
    out[..., 3] = a
    return Image.fromarray(out, "RGBA")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "engine_textures")
    os.makedirs(folder, exist_ok=True)
    for n in CIRCLE_SIZES:
        rgba_white(circle_alpha(n)).save(os.path.join(folder, "circle%d.png" % n), optimize=True)
    for n in SHADOW_SIZES:
        f = shadow_profile(n)
        rgba_white(np.outer(f, f)).save(os.path.join(folder, "box-shadow%d.png" % n), optimize=True)


if __name__ == "__main__":
    main()
