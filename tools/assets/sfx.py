"""The ten sound effects, synthesised from noise, partials and envelopes."""
import numpy as np
import synth as Y
from synth import SR


def _t(seconds):
    return np.arange(int(seconds * SR)) / SR


def _burst(rng, seconds, lo, hi, attack, decay):
    t = _t(seconds)
    x = Y.bandpass(rng.randn(len(t)), lo, hi)
    return x / (np.max(np.abs(x)) + 1e-9) * np.clip(t / attack, 0, 1) * np.exp(-t / decay)


def _place(dst, sig, at, gain=1.0):
    i = int(at * SR)
    j = min(len(dst), i + len(sig))
    dst[i:j] += sig[: j - i] * gain


def _finish(x, peak=-2.0):
    x = Y.shape_ends(x, fade_in=0.002, fade_out=0.03)
    return Y.normalise(x, peak)


def paper():
    """A diary page turned: a soft swish with small crackles."""
    rng = np.random.RandomState(3)
    t = _t(0.55)
    x = np.zeros(len(t))
    swish = Y.bandpass(rng.randn(len(t)), 1200, 7000)
    env = np.sin(np.clip(t / 0.45, 0, 1) * np.pi) ** 1.5
    x += swish / np.max(np.abs(swish)) * env * 0.6
    for k in range(14):
        at = rng.uniform(0.02, 0.45)
        _place(x, _burst(rng, 0.02, 2500, 9000, 0.0005, 0.004), at, rng.uniform(0.2, 0.5))
    return _finish(x)


def chime(notes, seconds, gap, decay=0.5, seed=0):
    x = np.zeros(int(seconds * SR))
    for k, m in enumerate(notes):
        f = Y.midi_hz(m)
        s = Y.partials(f, 0.05, [1.0, 0.2, 0.1, 0.05], [decay, decay / 2, decay / 3, decay / 4],
                       attack=0.002, release=seconds)
        _place(x, s, k * gap, 0.8)
    st = Y.reverb(np.stack([x, x]), 0.25, 1.2, 0.9, seed)
    return st.mean(axis=0)[: len(x)]


def button_menu():
    return _finish(chime([88, 95], 0.45, 0.07, decay=0.18, seed=4))


def button_tip():
    return _finish(chime([93], 0.2, 0.0, decay=0.06, seed=5))


def tips_jingle():
    x = chime([72, 76, 79, 84, 88], 1.9, 0.11, decay=0.7, seed=6)
    return _finish(x)


def bin_knock():
    """A plastic bin knocked over: a hollow bonk, a roll, paper spilling."""
    rng = np.random.RandomState(7)
    x = np.zeros(int(0.8 * SR))
    t = _t(0.35)
    bonk = np.sin(2 * np.pi * (180 - 60 * t) * t) * np.exp(-t / 0.06)
    bonk += 0.4 * np.sin(2 * np.pi * 410 * t) * np.exp(-t / 0.03)
    _place(x, bonk, 0.0, 1.0)
    _place(x, _burst(rng, 0.3, 150, 900, 0.005, 0.08), 0.0, 0.4)
    _place(x, _burst(rng, 0.25, 200, 1200, 0.01, 0.07), 0.16, 0.35)
    for k in range(6):
        _place(x, _burst(rng, 0.05, 1500, 6000, 0.002, 0.015), 0.22 + k * 0.06 + rng.uniform(0, 0.03),
               0.25)
    return _finish(x)


def shelf_drag():
    """A low shelf pushed over the floor: stick-slip scraping."""
    rng = np.random.RandomState(8)
    t = _t(0.95)
    noise = Y.bandpass(rng.randn(len(t)), 90, 1800)
    grain = np.abs(np.sin(2 * np.pi * 23 * t + 2 * np.sin(2 * np.pi * 3 * t))) ** 3
    env = np.clip(t / 0.08, 0, 1) * np.clip((0.95 - t) / 0.25, 0, 1)
    x = noise / np.max(np.abs(noise)) * (0.4 + 0.6 * grain) * env
    thump = np.sin(2 * np.pi * 70 * t) * np.exp(-t / 0.08) * 0.6
    return _finish(x + thump)


def radio_crash():
    """The radio smashed on the floor."""
    rng = np.random.RandomState(9)
    x = np.zeros(int(1.1 * SR))
    _place(x, _burst(rng, 0.6, 100, 6000, 0.001, 0.12), 0.0, 1.0)
    t = _t(0.3)
    _place(x, np.sin(2 * np.pi * 95 * t) * np.exp(-t / 0.07), 0.0, 0.8)
    for k in range(18):
        at = 0.04 + rng.exponential(0.18)
        if at < 1.0:
            f = rng.uniform(1800, 5200)
            tt = _t(0.08)
            ping = np.sin(2 * np.pi * f * tt) * np.exp(-tt / 0.02)
            _place(x, ping, at, rng.uniform(0.1, 0.35))
            _place(x, _burst(rng, 0.04, 2000, 9000, 0.001, 0.01), at, 0.2)
    return _finish(x)


def clatter():
    """The radio knocked against something: two hard clacks."""
    rng = np.random.RandomState(10)
    x = np.zeros(int(0.4 * SR))
    for at, g in ((0.0, 1.0), (0.07, 0.6), (0.15, 0.3)):
        tt = _t(0.12)
        s = np.sin(2 * np.pi * 850 * tt) * np.exp(-tt / 0.025) + 0.6 * np.sin(2 * np.pi * 1930 * tt) \
            * np.exp(-tt / 0.015)
        _place(x, s, at, g)
        _place(x, _burst(rng, 0.06, 800, 7000, 0.0005, 0.012), at, g * 0.7)
    return _finish(x)


def sliding_door():
    """A sliding paper door: a soft rolling swish ending in a wooden tap."""
    rng = np.random.RandomState(11)
    t = _t(0.9)
    noise = Y.bandpass(rng.randn(len(t)), 120, 2500)
    env = np.sin(np.clip(t / 0.7, 0, 1) * np.pi) ** 0.8
    rumble = 0.5 + 0.5 * np.sin(2 * np.pi * 31 * t) ** 2
    x = noise / np.max(np.abs(noise)) * env * rumble * 0.6
    tt = _t(0.15)
    tap = np.sin(2 * np.pi * 420 * tt) * np.exp(-tt / 0.03) + 0.5 * np.sin(2 * np.pi * 170 * tt) \
        * np.exp(-tt / 0.05)
    _place(x, tap, 0.7, 0.7)
    return _finish(x)


def neighbour():
    """Something that should not be there: a low swell, a creak, a thud."""
    rng = np.random.RandomState(12)
    seconds = 2.4
    t = _t(seconds)
    swell = np.clip(t / 1.4, 0, 1) ** 2 * np.clip((seconds - t) / 0.6, 0, 1)
    x = (np.sin(2 * np.pi * 55 * t) + 0.7 * np.sin(2 * np.pi * 58.3 * t)
         + 0.35 * np.sin(2 * np.pi * 82.5 * t + np.sin(2 * np.pi * 0.7 * t))) * swell * 0.5
    creak_t = t[t < 0.9]
    f = 180 + 60 * np.sin(2 * np.pi * 1.3 * creak_t)
    creak = np.sign(np.sin(2 * np.pi * np.cumsum(f) / SR)) * 0.15
    creak = Y.bandpass(creak, 300, 2500) * np.sin(np.clip(creak_t / 0.9, 0, 1) * np.pi)
    _place(x, creak, 0.5, 0.8)
    tt = _t(0.4)
    _place(x, np.sin(2 * np.pi * 60 * tt) * np.exp(-tt / 0.09), 1.55, 0.9)
    return _finish(x)


EFFECTS = {
    "Assets/sound/se_old_pack00/paper01.wav": ("wav", paper),
    "Assets/sound/freeSound/game01/game01/button01b.mp3": ("mp3", button_menu),
    "Assets/sound/se_old_pack00/puu40.wav": ("wav", bin_knock),
    "Assets/sound/se_old_pack00/drag01.wav": ("wav", shelf_drag),
    "Assets/sound/se_old_pack00/crash14.wav": ("wav", radio_crash),
    "Assets/sound/original/SE/gatyan2.wav": ("wav", clatter),
    "Assets/sound/original/SE/osiire.wav": ("wav", sliding_door),
    "Assets/sound/pocketsound/soundlogo38.mp3": ("mp3", tips_jingle),
    "Assets/sound/freeSound/game01/game01/button03b.mp3": ("mp3", button_tip),
    "Assets/sound/pocketsound/cancel7.mp3": ("mp3", neighbour),
}
