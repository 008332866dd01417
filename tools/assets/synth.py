"""A small additive synthesiser: instruments, a reverb, mixing helpers.

Everything is numpy on float64 buffers at 44.1 kHz; randomness comes from
seeded generators only, so a piece renders to the same samples every time.
"""
import numpy as np

SR = 44100


def midi_hz(n):
    return 440.0 * 2.0 ** ((n - 69) / 12.0)


NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def n(name):
    """'C#4' -> midi number."""
    base = NOTE[name[0]]
    rest = name[1:]
    acc = 0
    while rest and rest[0] in "#b":
        acc += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + base + acc


def env_adsr(length, a, d, s, r, hold):
    """Attack, decay to sustain level, hold (seconds from start), release."""
    t = np.arange(length) / SR
    e = np.where(t < a, t / max(a, 1e-6), 1.0)
    dec = np.clip((t - a) / max(d, 1e-6), 0, 1)
    e = np.where(t >= a, 1.0 - (1.0 - s) * dec, e)
    rel = np.clip((t - hold) / max(r, 1e-6), 0, 1)
    e = e * np.where(t > hold, (1 - rel) ** 2, 1.0)
    return e


def partials(freq, dur, amps, decays, inharm=0.0, attack=0.004, release=0.08, detune=0.0,
             vib=0.0, vib_rate=5.0, phase_seed=0):
    """Sum of partials k*freq (stretched by inharm) each with its own decay.

    Harmonic partials are produced by complex rotation from one phasor;
    stretched ones (bells, music box) get a sine each."""
    length = int((dur + release) * SR)
    t = np.arange(length) / SR
    out = np.zeros(length)
    rng = np.random.RandomState(phase_seed)
    phases = rng.uniform(0, 2 * np.pi, len(amps))
    if vib:
        # frequency vibrato of depth vib as phase modulation
        base = 2 * np.pi * freq * t + (vib * freq / vib_rate) * np.sin(2 * np.pi * vib_rate * t)
    else:
        base = 2 * np.pi * freq * t
    tf = t.astype(np.float32)
    if inharm == 0.0 and detune == 0.0:
        z = np.exp(1j * base)
        zk = z.copy()
        for k, (a, dk) in enumerate(zip(amps, decays), start=1):
            if freq * k > SR * 0.45:
                break
            if a:
                rot = np.exp(1j * phases[k - 1])
                s = (zk * rot).imag
                out += a * (s if dk >= 90 else s * np.exp(-tf / np.float32(dk)))
            if k < len(amps):
                zk *= z
    else:
        for k, (a, dk) in enumerate(zip(amps, decays), start=1):
            f = freq * k * np.sqrt(1 + inharm * k * k) * (1 + detune * (k % 2 - 0.5))
            if f > SR * 0.45:
                break
            if not a:
                continue
            s = np.sin(base * (f / freq) + phases[k - 1])
            out += a * (s if dk >= 90 else s * np.exp(-tf / np.float32(dk)))
    att = np.clip(t / attack, 0, 1)
    rel = np.clip((t - dur) / release, 0, 1)
    return out * att * (1 - rel) ** 2


# ------------------------------------------------------------ instruments --
def music_box(freq, dur, vel=1.0):
    amps = [1.0, 0.0, 0.35, 0.0, 0.0, 0.18, 0.0, 0.0, 0.0, 0.08]
    decays = [1.4, 1, 0.5, 1, 1, 0.25, 1, 1, 1, 0.12]
    # the comb of a music box: partials at 1, 3, 6, 10 times, slightly stretched
    return vel * partials(freq, min(dur, 1.6) + 0.6, amps, decays, inharm=0.0004, attack=0.002,
                          release=0.3)


def felt_piano(freq, dur, vel=1.0):
    amps = [1.0, 0.45, 0.22, 0.12, 0.06, 0.03]
    base = 2.2 * (261.0 / freq) ** 0.35
    decays = [base / (1 + 0.6 * k) for k in range(6)]
    s = partials(freq, dur, amps, decays, attack=0.006, release=0.35, phase_seed=int(freq))
    return vel * s


def soft_pad(freq, dur, vel=1.0, bright=1.0):
    out = 0
    for k, det in enumerate((-0.004, 0.0045)):
        amps = [1.0, 0.5 * bright, 0.3 * bright, 0.12 * bright]
        out = out + partials(freq * (1 + det), dur, amps, [99] * 4, attack=0.9, release=1.6,
                             vib=0.002, vib_rate=4.0 + k * 0.7, phase_seed=k + int(freq))
    return vel * out / 2.0


def bell(freq, dur, vel=1.0):
    length = int((dur + 2.5) * SR)
    t = np.arange(length) / SR
    mod = np.sin(2 * np.pi * freq * 3.5 * t) * 1.8 * np.exp(-t / 0.6)
    s = np.sin(2 * np.pi * freq * t + mod) * np.exp(-t / 1.6)
    s += 0.3 * np.sin(2 * np.pi * freq * 2.0 * t) * np.exp(-t / 0.8)
    return vel * s * np.clip(t / 0.002, 0, 1)


def glock(freq, dur, vel=1.0):
    amps = [1.0, 0, 0, 0.25, 0, 0, 0, 0, 0.1]
    return vel * partials(freq, 0.9, amps, [1.1, 1, 1, 0.3, 1, 1, 1, 1, 0.1], inharm=0.002,
                          attack=0.001, release=0.5)


def bass(freq, dur, vel=1.0):
    amps = [1.0, 0.35, 0.1]
    return vel * partials(freq, dur, amps, [1.8, 0.9, 0.5], attack=0.01, release=0.25)


def flute(freq, dur, vel=1.0, seed=0):
    s = partials(freq, dur, [1.0, 0.25, 0.08], [99, 99, 99], attack=0.08, release=0.25,
                 vib=0.004, vib_rate=5.2)
    rng = np.random.RandomState(seed)
    noise = lowpass(rng.randn(len(s)), 3000) * 0.04
    e = env_adsr(len(s), 0.08, 0.2, 0.7, 0.25, dur)
    return vel * (s * (0.8 + 0.2 * e) + noise * e)


def strings(freq, dur, vel=1.0):
    out = 0
    for k, det in enumerate((-0.003, 0.003)):
        amps = [1.0 / h for h in range(1, 9)]
        out = out + partials(freq * (1 + det), dur, amps, [99] * 8, attack=0.5, release=1.0,
                             vib=0.003, vib_rate=5.0 + k, phase_seed=k)
    return vel * out / 2.0


# ---------------------------------------------------------------- filters --
def spectral(x, response):
    """Filter a whole signal by a gain function of frequency (zero phase)."""
    N = len(x)
    X = np.fft.rfft(x)
    f = np.fft.rfftfreq(N, 1.0 / SR)
    return np.fft.irfft(X * response(f), N)


def lowpass(x, fc, order=2):
    return spectral(x, lambda f: 1.0 / np.sqrt(1 + (f / fc) ** (2 * order)))


def highpass(x, fc, order=2):
    return spectral(x, lambda f: 1.0 / np.sqrt(1 + (fc / np.maximum(f, 1e-3)) ** (2 * order)))


def bandpass(x, lo, hi, order=2):
    return highpass(lowpass(x, hi, order), lo, order)


# ----------------------------------------------------------------- reverb --
def reverb_ir(seconds, decay, seed, bright=6000.0):
    rng = np.random.RandomState(seed)
    L = int(seconds * SR)
    t = np.arange(L) / SR
    irs = []
    for ch in range(2):
        noise = rng.randn(L)
        noise = lowpass(noise, bright, 1)
        ir = noise * np.exp(-t * 6.9 / decay)
        ir[: int(0.012 * SR)] *= np.linspace(0, 1, int(0.012 * SR))
        irs.append(ir / np.sqrt(np.sum(ir ** 2)))
    return irs


def fast_len(n):
    """The smallest 2^a 3^b 5^c not below n (quick FFT sizes)."""
    best = 1 << (n - 1).bit_length()
    p5 = 1
    while p5 < best:
        p35 = p5
        while p35 < best:
            p = p35
            while p < n:
                p *= 2
            best = min(best, p)
            p35 *= 3
        p5 *= 5
    return best


def convolve(x, ir):
    N = len(x) + len(ir) - 1
    size = fast_len(N)
    return np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[:N]


def reverb(stereo, wet, seconds=3.0, decay=2.4, seed=1, bright=6000.0):
    """Add a stereo reverb; returns a longer signal (the tail)."""
    irs = reverb_ir(seconds, decay, seed, bright)
    nz = np.nonzero(np.any(stereo != 0, axis=0))[0]
    end = (nz[-1] + 1) if len(nz) else 1
    L, R = stereo[0, :end], stereo[1, :end]
    mono = (L + R) * 0.5
    wl, wr = convolve(mono, irs[0]), convolve(mono, irs[1])
    n = len(wl)
    out = np.zeros((2, n))
    out[0, :len(L)] += L * (1 - wet * 0.5)
    out[1, :len(R)] += R * (1 - wet * 0.5)
    out[0] += wl * wet
    out[1] += wr * wet
    return out


# ------------------------------------------------------------------ mixing --
class Track:
    """A stereo buffer that notes are added into at given times."""

    def __init__(self, seconds):
        self.buf = np.zeros((2, int(seconds * SR) + SR * 8))

    def add(self, sig, at, gain=1.0, pan=0.0):
        i = int(at * SR)
        j = min(i + len(sig), self.buf.shape[1])
        if j <= i:
            return
        l = np.cos((pan + 1) * np.pi / 4) * 1.41421356
        r = np.sin((pan + 1) * np.pi / 4) * 1.41421356
        self.buf[0, i:j] += sig[: j - i] * gain * l
        self.buf[1, i:j] += sig[: j - i] * gain * r

    def mix(self, other, gain=1.0):
        n = min(self.buf.shape[1], other.shape[1])
        self.buf[:, :n] += other[:, :n] * gain


def normalise(x, peak_db=-1.0):
    peak = np.max(np.abs(x))
    if peak <= 0:
        return x
    return x * (10 ** (peak_db / 20.0) / peak)


def soft_clip(x, drive=1.0):
    return np.tanh(x * drive) / np.tanh(drive)


def wrap_around(x, period):
    """One period of a piece that repeats: what rings past the period (reverb tails, notes held
    over the bar line) is added to the start, where it sounds when the piece comes round again."""
    out = x[..., :period].copy()
    for start in range(period, x.shape[-1], period):
        part = x[..., start:start + period]
        out[..., :part.shape[-1]] += part
    return out


def with_loop_run_out(period_signal, sr):
    """A periodic signal of one period P, continued past P for the 10 ms the loop skips, so that
    the loop end the game computes falls on P: the join then goes from sample P - 1 to 0, as
    within the signal."""
    period = period_signal.shape[-1]
    from audio_io import loop_end
    for extra in range(int(0.01 * sr), int(0.01 * sr) + 3):
        if loop_end(period + extra, sr) == period:
            break
    return np.concatenate([period_signal, period_signal[..., :extra]], axis=-1)


def shape_ends(x, fade_in=0.02, fade_out=0.25, lead=0.0):
    """Silence at both ends so that a loop joins quietly."""
    x = x.copy()
    a = int(fade_in * SR)
    b = int(fade_out * SR)
    l = int(lead * SR)
    if l:
        x[..., :l] = 0
    if a:
        x[..., l:l + a] *= np.linspace(0, 1, a) ** 2
    if b:
        x[..., -b:] *= np.linspace(1, 0, b) ** 2
    return x
