"""The game's six pieces, composed for this project and rendered by synth.py.

The game loops five of them whole, up to 10 ms before their end. Those are
rendered as one period of a piece that repeats: what rings on past the last
bar (notes held over, the reverb's tail) is wrapped round onto the first bars,
and the last 10 ms repeat the first, so that the loop joins inside the music,
with no fade and no silence. The MP3 decoder of the engine decodes gaplessly
(it trims lame's encoder delay and padding), so the decoded wave keeps its
length to the sample. The staff-roll piece is played once and fades out.
"""
import numpy as np
import synth as Y
from synth import n, midi_hz, SR


_CACHE = {}     # rendered notes: the same note at the same length sounds the same


class Score:
    def __init__(self, bpm, beats_per_bar, bars, tail=0.0):
        self.spb = 60.0 / bpm
        self.bpb = beats_per_bar
        self.bars = bars
        self.length = bars * beats_per_bar * self.spb + tail
        self.track = Y.Track(self.length)

    def t(self, bar, beat=0.0):
        return (bar * self.bpb + beat) * self.spb

    def note(self, instr, name, bar, beat, beats, vel=1.0, pan=0.0, gain=1.0, **kw):
        f = midi_hz(n(name) if isinstance(name, str) else name)
        key = (instr.__name__, round(f, 6), round(beats * self.spb, 6), tuple(sorted(kw.items())))
        sig = _CACHE.get(key)
        if sig is None:
            sig = _CACHE[key] = instr(f, beats * self.spb, 1.0, **kw)
        self.track.add(sig, self.t(bar, beat), gain * vel, pan)

    def chord(self, instr, names, bar, beat, beats, vel=1.0, pan=0.0, gain=1.0, spread=0.0):
        for k, name in enumerate(names):
            p = pan + spread * (k / max(1, len(names) - 1) - 0.5)
            self.note(instr, name, bar, beat, beats, vel, p, gain)

    def render(self, wet, seconds=3.0, decay=2.6, seed=1, peak=-1.5, bright=6000.0,
               fade_out=1.2, lead=0.012):
        """The piece played once: it fades out over fade_out seconds at its end."""
        out = Y.reverb(self.track.buf, wet, seconds, decay, seed, bright)
        out = out[:, : int(self.length * SR)]
        out = Y.soft_clip(Y.normalise(out, -0.5), 1.2)
        out = Y.shape_ends(out, fade_in=0.01, fade_out=fade_out, lead=lead)
        return Y.normalise(out, peak)

    def render_loop(self, wet, seconds=3.0, decay=2.6, seed=1, peak=-1.5, bright=6000.0):
        """The piece as a loop of exactly its bars, for the game to repeat."""
        out = Y.reverb(self.track.buf, wet, seconds, decay, seed, bright)
        out = Y.wrap_around(out, int(round(self.length * SR)))
        out = Y.normalise(Y.soft_clip(Y.normalise(out, -0.5), 1.2), peak)
        return Y.with_loop_run_out(out, SR)


def melody(score, instr, bars, vel=0.8, pan=0.0, gain=1.0, octave=0):
    """bars: list of lists of (note name or None, beats)."""
    for b, notes in enumerate(bars):
        beat = 0.0
        for name, beats in notes:
            if name:
                m = n(name) + 12 * octave
                score.note(instr, m, b, beat, beats, vel, pan, gain)
            beat += beats


# -------------------------------------------------------------- title ----
TSUKI_CHORDS = [
    ["D3", "A3", "F4"], ["Bb2", "F3", "D4"], ["F2", "C3", "A3"], ["C3", "G3", "E4"],
    ["D3", "A3", "F4"], ["Bb2", "F3", "D4"], ["G2", "D3", "Bb3"], ["A2", "E3", "C#4"],
    ["D3", "A3", "F4"], ["Bb2", "F3", "D4"], ["F2", "C3", "A3"], ["C3", "G3", "E4"],
    ["G2", "D3", "Bb3"], ["Bb2", "F3", "D4"], ["A2", "E3", "C#4"], ["D3", "A3", "F4"],
]
TSUKI_TUNE = [
    [("A4", 1), ("D5", 1), ("E5", 1)], [("F5", 2), ("E5", 1)],
    [("C5", 1), ("F5", 1), ("A5", 1)], [("G5", 2), ("E5", 1)],
    [("F5", 1), ("E5", 1), ("D5", 1)], [("D5", 1.5), ("C5", 0.5), ("D5", 1)],
    [("Bb4", 1), ("D5", 1), ("G5", 1)], [("E5", 2), ("C#5", 1)],
    [("A5", 1), ("G5", 1), ("F5", 1)], [("F5", 2), ("D5", 1)],
    [("C5", 1), ("F5", 1), ("A5", 1)], [("C6", 1.5), ("Bb5", 0.5), ("A5", 1)],
    [("G5", 1), ("F5", 1), ("D5", 1)], [("F5", 1), ("E5", 1), ("D5", 1)],
    [("E5", 2), ("C#5", 1)], [("D5", 2), (None, 1)],
]


def tsuki():
    s = Score(76, 3, 16)
    melody(s, Y.music_box, TSUKI_TUNE, vel=0.55, pan=0.15)
    for b, ch in enumerate(TSUKI_CHORDS):
        s.chord(Y.soft_pad, ch, b, 0, 3.0, vel=0.11, spread=0.6)
        s.note(Y.bass, ch[0], b, 0, 2.5, vel=0.35, pan=-0.1)
        # a slow harp-like figure under the tune
        root, fifth, third = ch
        for k, (name, beat) in enumerate(((root, 0), (fifth, 1), (third, 2))):
            s.note(Y.felt_piano, n(name) + 12, b, beat, 1.0, vel=0.16, pan=-0.3 + 0.3 * k)
    return s.render_loop(wet=0.45, decay=3.0)


# --------------------------------------------------------------- room ----
OYASUMI_CHORDS = [
    ["F2", "C3", "A3"], ["E2", "A2", "C3"], ["D2", "A2", "F3"], ["Bb1", "F2", "D3"],
    ["C2", "F2", "A2"], ["C2", "G2", "E3"], ["Bb1", "F2", "D3"], ["C2", "G2", "E3"],
    ["F2", "C3", "A3"], ["A1", "E2", "C3"], ["D2", "A2", "F3"], ["G1", "D2", "F3"],
    ["Bb1", "F2", "D3"], ["C2", "G2", "E3"], ["A1", "E2", "C3"], ["D2", "A2", "F3"],
    ["Bb1", "F2", "D3"], ["C2", "G2", "Bb2"], ["F2", "C3", "Bb3"], ["F2", "C3", "A3"],
]
OYASUMI_TUNE = [
    [("C5", 1), ("A4", 1), ("F4", 1), ("A4", 1)], [("C5", 2), ("E5", 1), ("D5", 1)],
    [("D5", 1), ("F5", 1), ("E5", 1), ("D5", 1)], [("C5", 3), (None, 1)],
    [("A4", 1), ("C5", 1), ("F5", 1), ("E5", 1)], [("D5", 2), ("E5", 1), ("G5", 1)],
    [("F5", 1), ("D5", 1), ("Bb4", 1), ("D5", 1)], [("C5", 3), (None, 1)],
    [("A5", 1), ("G5", 1), ("F5", 1), ("C5", 1)], [("E5", 2), ("C5", 1), ("E5", 1)],
    [("F5", 1), ("E5", 1), ("D5", 1), ("A4", 1)], [("Bb4", 2), ("D5", 1), ("F5", 1)],
    [("F5", 1), ("D5", 0.5), ("C5", 0.5), ("Bb4", 1), ("D5", 1)], [("E5", 2), ("G5", 1), ("E5", 1)],
    [("C5", 1), ("E5", 1), ("A5", 1), ("G5", 1)], [("F5", 3), ("E5", 1)],
    [("D5", 1), ("F5", 1), ("D5", 1), ("Bb4", 1)], [("C5", 1), ("E5", 1), ("G5", 1), ("Bb5", 1)],
    [("A5", 2), ("G5", 2)], [("F5", 3), ("A4", 0.5), ("Bb4", 0.5)],     # leads into the top again
]


def oyasumi():
    s = Score(68, 4, 20)
    melody(s, Y.felt_piano, OYASUMI_TUNE, vel=0.5, pan=0.1)
    for b, ch in enumerate(OYASUMI_CHORDS):
        s.note(Y.bass, ch[0], b, 0, 3.0, vel=0.3)
        s.chord(Y.soft_pad, [n(x) + 12 for x in ch], b, 0, 3.6, vel=0.06, spread=0.8)
        pattern = [ch[0], ch[1], ch[2], ch[1]] * 2
        for k, name in enumerate(pattern):
            s.note(Y.felt_piano, n(name) + 12, b, k * 0.5, 0.7, vel=0.13 if k % 2 else 0.17,
                   pan=-0.35)
        if b % 4 == 3:
            s.note(Y.glock, n(ch[2]) + 24, b, 3.0, 1.0, vel=0.09, pan=0.45)
    return s.render_loop(wet=0.4, decay=2.6)


# ------------------------------------------------------------ bad end ----
def hollowpane():
    s = Score(48, 4, 10)
    chords = [["C2", "G2", "Eb3", "D4"], ["Ab1", "Eb2", "C3", "G3"], ["F1", "C2", "Ab2", "G3"],
              ["G1", "D2", "B2", "F3"], ["C2", "G2", "Eb3", "D4"], ["Db2", "Ab2", "F3", "C4"],
              ["Ab1", "Eb2", "C3", "G3"], ["G1", "D2", "F3", "B3"], ["C2", "G2", "Eb3", "G3"],
              ["C2", "G2", "Eb3", "D4"]]
    for b, ch in enumerate(chords):
        s.chord(Y.strings, ch, b, 0, 4.2, vel=0.12, spread=0.7)
        if b % 2 == 0:
            s.note(Y.bell, n(ch[3]) + 12, b, 1.0, 2.0, vel=0.10, pan=0.5)
        for beat in (0, 1.2):
            s.note(Y.bass, ch[0], b, beat + 0.0, 0.5, vel=0.22 if beat == 0 else 0.12)
    line = [(4, 2, "G4"), (4, 3, "Ab4"), (5, 0, "F4"), (6, 1, "Eb4"), (6, 3, "D4"), (7, 0, "B3")]
    for bar, beat, name in line:
        s.note(Y.flute, name, bar, beat, 1.6, vel=0.10, pan=-0.3)
    return s.render_loop(wet=0.6, seconds=4.0, decay=4.0, bright=3500.0)


# --------------------------------------------------------------- tips ----
ESTATE_CHORDS = [
    ["G2", "D3", "F#3", "B3"], ["B1", "A2", "D3", "F#3"], ["E2", "D3", "G3", "B3"],
    ["C2", "E3", "G3", "B3"], ["A1", "G2", "C3", "E3"], ["D2", "F#2", "A2", "C3"],
    ["G2", "D3", "F#3", "B3"], ["C2", "E3", "G3", "B3"], ["E2", "D3", "G3", "B3"],
    ["B1", "A2", "D3", "F#3"], ["C2", "E3", "G3", "B3"], ["A1", "G2", "C3", "E3"],
    ["B1", "D3", "F#3", "B3"], ["C2", "E3", "G3", "B3"], ["A1", "G2", "C3", "F#3"],
    ["G2", "D3", "A3", "B3"],
]
ESTATE_TUNE = [
    [("B4", 1.5), ("A4", 0.5), ("G4", 1), ("D5", 1)], [("F#4", 2), (None, 1), ("A4", 1)],
    [("G4", 1.5), ("F#4", 0.5), ("E4", 1), ("B4", 1)], [("E4", 3), (None, 1)],
    [("C5", 1.5), ("B4", 0.5), ("A4", 1), ("G4", 1)], [("F#4", 1), ("A4", 1), ("D5", 2)],
    [("B4", 3), (None, 1)], [("E5", 1.5), ("D5", 0.5), ("B4", 1), ("G4", 1)],
    [("G4", 1.5), ("A4", 0.5), ("B4", 1), ("D5", 1)], [("F#4", 2), ("A4", 1), ("B4", 1)],
    [("C5", 1.5), ("B4", 0.5), ("G4", 1), ("E4", 1)], [("A4", 3), (None, 1)],
    [("B4", 1), ("D5", 1), ("F#5", 1), ("E5", 1)], [("D5", 1.5), ("B4", 0.5), ("G4", 2)],
    [("A4", 1), ("B4", 1), ("C5", 1), ("F#4", 1)], [("G4", 3), ("A4", 1)],     # leads into the top
]


def estate():
    s = Score(84, 4, 16)
    melody(s, Y.flute, ESTATE_TUNE, vel=0.32, pan=0.15)
    for b, ch in enumerate(ESTATE_CHORDS):
        s.note(Y.bass, ch[0], b, 0, 1.5, vel=0.32)
        s.note(Y.bass, ch[0], b, 2.5, 1.0, vel=0.2)
        for beat, d in ((0, 1.4), (1.5, 0.8), (3, 0.8)):
            s.chord(Y.felt_piano, [n(x) + 12 for x in ch[1:]], b, beat, d, vel=0.1, spread=0.5,
                    pan=-0.2)
    return s.render_loop(wet=0.35, decay=2.2)


# --------------------------------------------------------- staff roll ----
def staff_roll(length_s):
    """The title tune again, in the major, slower toward the end; length_s
    seconds (the time the roll takes to pass)."""
    bars = 12
    bpm = 3 * bars * 60.0 / (length_s - 2.5)
    s = Score(bpm, 3, bars, tail=2.5)
    chords = [["D3", "A3", "F#4"], ["B2", "F#3", "D4"], ["G2", "D3", "B3"], ["A2", "E3", "C#4"],
              ["D3", "A3", "F#4"], ["B2", "F#3", "D4"], ["E3", "B3", "G4"], ["A2", "E3", "C#4"],
              ["G2", "D3", "B3"], ["A2", "E3", "C#4"], ["G2", "D3", "B3"], ["D3", "A3", "F#4"]]
    tune = [
        [("A4", 1), ("D5", 1), ("E5", 1)], [("F#5", 2), ("E5", 1)],
        [("D5", 1), ("G5", 1), ("B5", 1)], [("A5", 2), ("E5", 1)],
        [("F#5", 1), ("E5", 1), ("D5", 1)], [("D5", 1.5), ("C#5", 0.5), ("D5", 1)],
        [("B4", 1), ("E5", 1), ("G5", 1)], [("E5", 2), ("C#5", 1)],
        [("D5", 1), ("G5", 1), ("B5", 1)], [("A5", 1.5), ("G5", 0.5), ("E5", 1)],
        [("D5", 1), ("E5", 1), ("B4", 1)], [("D5", 3)],
    ]
    melody(s, Y.felt_piano, tune, vel=0.5, pan=0.1)
    melody(s, Y.music_box, [[]] * 8 + tune[8:], vel=0.25, pan=0.35)   # the box joins at bar 9
    for b, ch in enumerate(chords):
        last = b == len(chords) - 1
        s.chord(Y.strings, ch, b, 0, 3.0 if not last else 4.5, vel=0.07, spread=0.8)
        s.note(Y.bass, ch[0], b, 0, 2.8 if not last else 4.0, vel=0.32)
        for k, name in enumerate((ch[0], ch[1], ch[2])):
            if not last:
                s.note(Y.felt_piano, n(name) + 12, b, k, 1.0, vel=0.12, pan=-0.35)
    return s.render(wet=0.4, decay=2.8, fade_out=1.0)


# --------------------------------------------------------------- wind ----
def kaze(seconds=12.0, sr=22050):
    """Wind: noise shaped in the frequency domain, with gusts, exactly
    periodic over the loop length (the loop skips the last 10 ms, which hold
    the first 10 ms again)."""
    rng = np.random.RandomState(16)
    period = int(seconds * sr)
    extra = int(0.01 * sr) + 1
    f = np.fft.rfftfreq(period, 1.0 / sr)
    spectrum = rng.randn(len(f)) + 1j * rng.randn(len(f))
    shape = 1.0 / (1 + (f / 500.0) ** 2) + 0.15 / (1 + ((f - 900) / 250.0) ** 2)
    shape[f < 40] *= (f[f < 40] / 40.0) ** 2
    base = np.fft.irfft(spectrum * shape, period)
    # a whistling band that rises and falls with the gusts
    spec2 = (rng.randn(len(f)) + 1j * rng.randn(len(f))) * np.exp(-((f - 1400) / 120.0) ** 2)
    whistle = np.fft.irfft(spec2, period)
    t = np.arange(period) / float(period)
    # gusts: a sum of slow sinusoids with whole cycles per loop
    g = 0.55 + 0.25 * np.sin(2 * np.pi * 3 * t + 0.4) + 0.15 * np.sin(2 * np.pi * 7 * t + 1.3) \
        + 0.08 * np.sin(2 * np.pi * 11 * t + 2.1)
    g = np.clip(g, 0.12, None)
    sig = base / np.std(base) * g + whistle / np.std(whistle) * 0.12 * g ** 2
    sig = sig / np.max(np.abs(sig)) * 0.7
    full = np.concatenate([sig, sig[:extra]])
    return full, sr
