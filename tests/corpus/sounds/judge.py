# Judges the engine's decode of one sound against the host's reference decode (see make).
# Every route the program ran (Wave::Load, and for the platform's formats both Media Foundation
# routes) must give the stream's own rate (or the engine's nearest rate, converted with the
# length kept), and samples within the codec's rounding: exact to 2 steps of 16 bits for PCM, and
# for lossy codecs or converted rates the lag, the length and the signal-to-error ratio that the
# route and codec are held to (SAME_LIBRARY, PLATFORM, CONVERTED). A route that gives nothing must
# have logged why. Any route failed fails the file; the file is refused when Wave::Load refused it
# with a line.

import json
import os

import numpy as np

MIN_RATE, MAX_RATE = 4000, 192000
# The most frames the Media Foundation routes may lag by or differ in length: Wine's platform
# decoders keep their priming (WMA: 4096 frames) and round the end to their packets.
MF_SLACK = 4800
# What each route is held to, per codec: (lag, length slack, signal-to-error bar in dB). Where the
# engine and the reference decode with the same library (libvorbis for oggdec, libopus for
# opusdec, libmpg123 for mpg123), the lag is 0 and the length exact; the bar is just under what
# the real decodes measure (the engine's 16-bit samples against the reference's floats; opusfile
# dithers its 16-bit samples). The error is taken over the whole reference and whatever the route
# gives before or after it, so a cut end or priming left in counts.
SAME_LIBRARY = {
    'vorbis': (0, 0, 108.0),   # measured 112-115 dB
    'opus': (0, 0, 46.0),      # measured 49-66 dB
    'mp3': (0, 0, 88.0),       # measured 90-92 dB (MPEG-1, 2 and 2.5, layers 2 and 3)
}
# The platform's routes (Wine's Media Foundation, Wave::Load's route for AAC and WMA) decode with
# other decoders than the references: they may lag and differ in length by MF_SLACK, and the error
# is taken where both have samples.
PLATFORM = {
    'mp3': (MF_SLACK, MF_SLACK, 70.0),   # measured 76-89 dB (both routes)
    'aac': (MF_SLACK, MF_SLACK, 40.0),   # measured 44-86 dB (Wave::Load and both routes)
    'wma': (MF_SLACK, MF_SLACK, 80.0),   # measured 86 dB
}
# A rate the engine converts (libsamplerate) against the reference converted by FFT: the pass band
# only, a few frames of rounding a part; measured 63-95 dB.
CONVERTED = (0, 4, 60.0)


# The routes decoding with the reference's own library.
SAME_LIBRARY_ROUTES = {('load', codec) for codec in SAME_LIBRARY}


def codec_of(name, info):
    if not info['lossy']:
        return 'pcm'
    reference = info['reference']
    if reference == 'mpg123':
        return 'mp3'
    if reference == 'opusdec':
        return 'opus'
    if reference == 'oggdec' or name.endswith('.ogg'):
        return 'vorbis'
    if name.endswith('.m4a'):
        return 'aac'
    if name.endswith('.wma'):
        return 'wma'
    return 'other'


def held_to(route, codec, converted):
    """(lag, length slack, bar) for the route's decode of the codec."""
    if route == 'load' and codec in SAME_LIBRARY:
        lag, length, bar = SAME_LIBRARY[codec]
        if converted:
            lag, length, bar = CONVERTED[0], CONVERTED[1], min(bar, CONVERTED[2])
        return lag, length, bar
    if codec in PLATFORM:
        return PLATFORM[codec]
    if codec == 'pcm':
        return CONVERTED
    return MF_SLACK, MF_SLACK, 30.0


def clamp(rate):
    return min(max(rate, MIN_RATE), MAX_RATE)


def route_lines(log_line):
    """{route: [lines]} from the program's markers."""
    lines, route = {}, None
    for part in (log_line or '').split(' || '):
        part = part.strip()
        if part.startswith('@route '):
            route = part[7:]
            lines.setdefault(route, [])
        elif part and route:
            lines[route].append(part)
    return lines


def resample(x, n_out):
    """Band-limited conversion of frames x channels to n_out frames (FFT)."""
    n_in = x.shape[0]
    if n_in == n_out or n_in == 0:
        return x.copy()
    spectrum = np.fft.rfft(x, axis=0)
    out = np.zeros((n_out // 2 + 1, x.shape[1]), dtype=complex)
    m = min(spectrum.shape[0], out.shape[0])
    out[:m] = spectrum[:m]
    return np.fft.irfft(out, n_out, axis=0) * (n_out / n_in)


def low_pass(x, fraction):
    """x with everything above fraction of its Nyquist frequency taken out."""
    spectrum = np.fft.rfft(x, axis=0)
    spectrum[int(spectrum.shape[0] * fraction):] = 0
    return np.fft.irfft(spectrum, x.shape[0], axis=0)


def stereo(x):
    return np.repeat(x, 2, axis=1) if x.shape[1] == 1 else x[:, :2]


def reference_at(corpus_dir, name, info, rate, only=None):
    """The reference as stereo at rate, a weight per frame (0 where only the length is judged: a
    link of more channels than the engine reads), and whether a conversion was needed."""
    refs = os.path.join(corpus_dir, 'reference')
    parts = info.get('parts') or [dict(rate=info['rate'], channels=info['channels'], frames=info['frames'])]
    pieces, weights, converted = [], [], False
    for i, part in enumerate(parts):
        if only is not None and i not in only:
            continue
        file = f'{name}.part{i}.f32' if 'parts' in info else f'{name}.f32'
        x = np.fromfile(os.path.join(refs, file), dtype='<f4').astype(np.float64)
        channels = part['channels'] if x.shape[0] == part['channels'] * part['frames'] else 2
        x = x.reshape(-1, channels)
        weight = 1.0 if part['channels'] <= 2 or channels == 2 else 0.0
        x = stereo(x)
        if part['rate'] != rate:
            x = resample(x, int(round(x.shape[0] * rate / part['rate'])))
            converted = True
        pieces.append(x)
        weights.append(np.full(x.shape[0], weight))
    return np.concatenate(pieces), np.concatenate(weights), converted


def expected_rates(info):
    parts = info.get('parts') or [info]
    return sorted({clamp(p['rate']) for p in parts})


def snr_db(ref, got, weight):
    error = ((ref - got) ** 2).sum(axis=1) * weight
    power = (ref ** 2).sum(axis=1) * weight
    if power.sum() == 0:
        return 0.0
    return 10 * np.log10(power.sum() / max(error.sum(), 1e-20))


def best_lag(ref, got, most):
    """The lag (frames got is behind ref) that correlates the mono mixes best, within most."""
    a, b = ref.sum(axis=1), got.sum(axis=1)
    n = 1
    while n < len(a) + len(b):
        n *= 2
    corr = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lags = np.concatenate([np.arange(0, most + 1), np.arange(-most, 0)])
    values = np.concatenate([corr[:most + 1], corr[n - most:]])
    return int(lags[int(np.argmax(values))])


def whole_snr_db(ref, got, weight, lag, overlap_only=False):
    """Signal to error, got[i + lag] against ref[i], over the whole reference and all the route gave
    (a reference frame the route did not give is error, and so is a frame it gave beyond the
    reference), or over the frames both have."""
    first = min(0, -lag)
    last = max(ref.shape[0], got.shape[0] - lag)
    if overlap_only:
        first, last = max(0, -lag), min(ref.shape[0], got.shape[0] - lag)
    t = np.arange(first, last)
    inside_ref = (t >= 0) & (t < ref.shape[0])
    inside_got = (t + lag >= 0) & (t + lag < got.shape[0])
    r = np.zeros((t.size, 2))
    g = np.zeros((t.size, 2))
    w = np.ones(t.size)
    r[inside_ref] = ref[t[inside_ref]]
    w[inside_ref] = weight[t[inside_ref]]
    g[inside_got] = got[t[inside_got] + lag]
    error = (((r - g) ** 2).sum(axis=1) * w).sum()
    power = (((r ** 2).sum(axis=1)) * w).sum()
    if power == 0:
        return 0.0
    return 10 * np.log10(power / max(error, 1e-20))


def judge_route(corpus_dir, out_dir, name, info, route, lines):
    base = os.path.join(out_dir, f'{name}.{route}')
    if not os.path.exists(base + '.txt'):
        return 'failed', 'no result written'
    with open(base + '.txt') as f:
        rate, frames = (int(v) for v in f.read().split())
    if frames == 0:
        if route == 'load' and 'parts' in info and 'only' not in info and any(p['channels'] <= 2 for p in info['parts']):
            # Links of one or two channels are read whatever the others hold.
            return 'failed', 'refused whole, with links it reads: ' + (' / '.join(lines) or 'nothing logged')
        return ('refused', ' / '.join(lines)) if lines else ('failed', 'empty, nothing logged')
    if info.get('refused') or ('parts' not in info and info['frames'] == 0):
        return 'failed', f'{frames} frames of a damaged file the reference does not read (' + \
            (' / '.join(lines) or 'nothing logged') + ')'
    got = np.fromfile(base + '.s16', dtype='<i2').reshape(-1, 2).astype(np.float64) / 32768.0
    if got.shape[0] != frames:
        return 'failed', f'{got.shape[0]} frames written, {frames} told'
    rates = expected_rates(info if 'only' not in info else dict(info, parts=[info['parts'][k] for k in info['only']]))
    if rate not in rates:
        return 'failed', f'rate {rate} Hz, the stream is at {"/".join(map(str, rates))} Hz (mis-timed)'
    ref, weight, converted = reference_at(corpus_dir, name, info, rate, info.get('only'))
    if route.startswith('mf-') and 'parts' in info and 'only' not in info:
        # Wine's Media Foundation gives one stream of a file joined at two rates: what the
        # platform gives is judged against the part at its rate (reported in the note).
        for k, part in enumerate(info['parts']):
            if clamp(part['rate']) == rate and abs(frames - part['frames']) <= MF_SLACK + part['frames'] // 100:
                verdict, note = judge_route(corpus_dir, out_dir, name, dict(info, only=[k]), route, lines)
                return verdict, (note + ', ' if note else '') + f'the platform gave part {k + 1} only'
    if 'parts' in info and 'only' not in info and lines and any(p['channels'] > 2 for p in info['parts']):
        # A link of more channels than a wave holds may be passed over with a line.
        kept = [k for k, p in enumerate(info['parts']) if p['channels'] <= 2]
        want = sum(int(round(info['parts'][k]['frames'] * rate / info['parts'][k]['rate'])) for k in kept)
        if abs(frames - want) <= MF_SLACK + want // 100:
            verdict, note = judge_route(corpus_dir, out_dir, name, dict(info, only=kept), route, lines)
            return verdict, (note + ', ' if note else '') + 'a link passed over: ' + ' / '.join(lines)
    if not info['lossy']:
        ref = np.clip(ref, -1.0, 32767 / 32768.0)
    n = ref.shape[0]
    if info['reference'].startswith('source:') and abs(frames - n) > MF_SLACK + n // 100:
        return 'failed', f'{frames} frames of a stream the engine does not decode, the source has {n} (noise)'
    if not info['lossy'] and not converted:
        if frames != n:
            return 'failed', f'{frames} frames, the reference has {n}'
        worst = int(np.abs(np.round((ref - got) * 32768.0)).max())
        if worst > 2:
            return 'failed', f'samples differ by up to {worst} steps of 16 bits'
        return 'decoded', ''
    codec = codec_of(name, info)
    lag_slack, length_slack, bar = held_to(route, codec, converted)
    parts = len(info.get('parts') or [info])
    if abs(frames - n) > length_slack * parts:
        return 'failed', f'{frames} frames, the reference has {n} ({frames - n:+d}; {route} {codec} may differ by ' \
                         f'{length_slack * parts}) (mis-timed: ends cut or priming left in)'
    lag = best_lag(ref, got, lag_slack) if lag_slack else 0
    if converted:
        # Judge the pass band: converters differ in their transition band.
        lower = min([p['rate'] for p in info.get('parts') or [info]] + [rate])
        fraction = min(0.85, 0.85 * lower / rate)
        ref, got = low_pass(ref, fraction), low_pass(got, fraction)
    overlap_only = codec in PLATFORM and (route, codec) not in SAME_LIBRARY_ROUTES
    quality = whole_snr_db(ref, got, weight, lag, overlap_only)
    if weight.sum() and quality < bar:
        return 'failed', f'{quality:.1f} dB signal to error over the whole reference at a lag of {lag} frames, ' \
                         f'{frames - n:+d} frames; {route} {codec} is held to {bar:g} dB (noise, gain or wrong samples)'
    note = f'{quality:.0f} dB' + (f', lag {lag}' if lag else '') + (f', {frames - n:+d} frames' if frames != n else '') + \
        ('' if weight.all() else ', a link of more channels judged by its length only')
    return 'decoded', note


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json')) as f:
        info = json.load(f)
    lines = route_lines(log_line)
    results = {route: judge_route(corpus_dir, out_dir, name, info, route, lines.get(route, []))
               for route in info['routes']}
    failed = [f'{route}: {note}' for route, (verdict, note) in results.items() if verdict == 'failed']
    if failed:
        return 'failed', '; '.join(failed)
    verdict, note = results['load']
    others = [f'{route} refused: {n}' for route, (v, n) in results.items() if route != 'load' and v == 'refused']
    return verdict, '; '.join([note] + others if note else others)
