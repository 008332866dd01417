"""Writing sounds: 16-bit PCM WAV and MP3 through lame.

A looped piece is encoded with some of its own loop on either side, so that lame sees the music
run on across both ends instead of silence; the LAME tag's encoder delay and padding are then
raised to cover that context, and a gapless decoder (the engine's libmpg123) trims it off again.
Without it the encoder would code a hard step out of and into silence at the ends, and the decoded
wave would click at the loop's join."""
import os
import struct
import subprocess
import numpy as np


def to_pcm16(x):
    x = np.asarray(x, float)
    return np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")


def wav_bytes(x, sr):
    """x: (n,) mono or (2, n) stereo floats in -1..1."""
    pcm = to_pcm16(x)
    if pcm.ndim == 2:
        ch = pcm.shape[0]
        data = pcm.T.reshape(-1).tobytes()
    else:
        ch = 1
        data = pcm.tobytes()
    hdr = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, ch, sr, sr * ch * 2, ch * 2, 16)
    return hdr + fmt + b"data" + struct.pack("<I", len(data)) + data


def write_wav(path, x, sr):
    with open(path, "wb") as f:
        f.write(wav_bytes(x, sr))


def lame_command(src, dst, bitrate, mono):
    cmd = ["lame", "--quiet", "--cbr", "-b", str(bitrate), "-q", "2", "--resample", "44.1",
           "-m", "m" if mono else "j", "--noreplaygain", src, dst]
    return cmd


def encode_mp3_jobs(jobs, workers=2):
    """jobs: list of (wav path, mp3 path, bitrate, mono); runs lame in parallel."""
    running = []
    for job in jobs:
        while len(running) >= workers:
            p, name = running.pop(0)
            if p.wait() != 0:
                raise RuntimeError("lame failed for " + name)
        p = subprocess.Popen(lame_command(*job))
        running.append((p, job[1]))
    for p, name in running:
        if p.wait() != 0:
            raise RuntimeError("lame failed for " + name)


def loop_end(length, sr):
    """The loop end the game sets on a piece of `length` samples: 10 ms before its end, as
    int(rate * (length / rate - 0.01))."""
    return int(sr * (length / float(sr) - 0.01))


LOOP_CONTEXT = 2048     # samples of the loop put before and after a looped piece for lame


def with_loop_context(x, sr, context=LOOP_CONTEXT):
    """x ((channels, n) or (n,)) looped from 0 to loop_end: the end of the loop put before it and
    the loop's continuation after it."""
    end = loop_end(x.shape[-1], sr)
    if end < context:
        raise ValueError("a loop shorter than its encoding context")
    run_out = x.shape[-1] - end           # how far past the loop end x goes
    after = x[..., run_out:run_out + context]
    return np.concatenate([x[..., end - context:end], x, after], axis=-1)


def _lame_tag_crc(data):
    """The CRC-16 (reflected polynomial 0xA001) the LAME tag keeps of the frame before it."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def hide_loop_context(mp3, context=LOOP_CONTEXT):
    """Raises the encoder delay and padding of lame's LAME tag by `context` samples each, so that
    a gapless decoder leaves out the context with_loop_context added."""
    info = mp3.find(b"Info", 0, 64)
    tag = mp3.find(b"LAME", 0, 400)
    if info < 0 or tag < 0 or mp3[:2] != b"\xff\xfb":
        raise RuntimeError("lame wrote no LAME tag in its first frame")
    if _lame_tag_crc(mp3[:tag + 34]) != int.from_bytes(mp3[tag + 34:tag + 36], "big"):
        raise RuntimeError("the LAME tag's CRC does not match: not a tag this code knows")
    b = mp3[tag + 21:tag + 24]
    delay = (b[0] << 4) | (b[1] >> 4)
    padding = ((b[1] & 15) << 8) | b[2]
    delay, padding = delay + context, padding + context
    if delay > 4095 or padding > 4095:
        raise RuntimeError("encoder delay %d or padding %d do not fit the LAME tag" % (delay, padding))
    out = bytearray(mp3)
    out[tag + 21:tag + 24] = bytes([delay >> 4, ((delay & 15) << 4) | (padding >> 8), padding & 255])
    out[tag + 34:tag + 36] = _lame_tag_crc(out[:tag + 34]).to_bytes(2, "big")
    return bytes(out)
