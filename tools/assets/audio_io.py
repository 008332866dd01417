"""Writing sounds: 16-bit PCM WAV and MP3 through lame."""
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
