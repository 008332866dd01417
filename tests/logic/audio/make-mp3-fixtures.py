#!/usr/bin/env python3
"""Makes the MP3 fixtures of the MP3 decoder tests in <out folder>, encoded by lame:
  mono-32k.mp3    FILE 30310: 32 000 Hz mono, a 440 Hz tone of 16 000 frames
  stereo-44k.mp3  FILE 30311: 44 100 Hz stereo, a 440 Hz tone on the left, silence on the right, 22 050 frames
  id3-only.mp3    FILE 30312: an ID3v2 tag and no audio
The lengths and tones are repeated in CMP3Test.cpp; change both together."""
import math
import os
import struct
import subprocess
import sys
import tempfile


def write_wav(path, rate, channels, frames):
    data = bytearray()
    for i in range(frames):
        value = int(0.5 * 32767 * math.sin(2 * math.pi * 440 * i / rate))
        data += struct.pack("<h", value)
        if channels == 2:
            data += struct.pack("<h", 0)
    align = 2 * channels
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def encode(wav, mp3, *options):
    subprocess.run(["lame", "--quiet", "--noreplaygain", *options, wav, mp3], check=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        mono = os.path.join(work, "mono.wav")
        write_wav(mono, 32000, 1, 16000)
        encode(mono, os.path.join(out, "mono-32k.mp3"), "-b", "64", "-m", "m")
        stereo = os.path.join(work, "stereo.wav")
        write_wav(stereo, 44100, 2, 22050)
        encode(stereo, os.path.join(out, "stereo-44k.mp3"), "-b", "128", "-m", "s")
    # ID3v2.3 header with an empty (zero-length) tag body.
    with open(os.path.join(out, "id3-only.mp3"), "wb") as f:
        f.write(b"ID3\x03\x00\x00\x00\x00\x00\x00")


if __name__ == "__main__":
    main()
