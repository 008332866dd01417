#!/usr/bin/env python3
"""Makes the fixtures of the resampler's quality tests in <out folder>: tones written here and
sox's own conversion of each, the reference the engine's conversion is measured against.
  pass-96k.wav       FILE 30330: 96 000 Hz stereo, 21 600 Hz (0.9 of 48 kHz's Nyquist frequency), 1 s
  pass-96k-sox.wav   FILE 30331: pass-96k.wav converted to 48 000 Hz by sox (rate -v, no dither)
  alias-96k.wav      FILE 30332: 96 000 Hz stereo, 24 720 Hz (1.03 of 48 kHz's Nyquist frequency), 1 s
  alias-96k-sox.wav  FILE 30333: alias-96k.wav converted to 48 000 Hz by sox
  up-22k.wav         FILE 30334: 22 050 Hz stereo, 9 922.5 Hz (0.9 of its Nyquist frequency), 1 s
  up-22k-sox.wav     FILE 30335: up-22k.wav converted to 44 100 Hz by sox
Every tone is at half of full scale. The frequencies are repeated in WaveResamplerTest.cpp."""
import math
import os
import struct
import subprocess
import sys


def write_tone(path, rate, frequency, seconds):
    frames = int(rate * seconds)
    data = bytearray()
    for i in range(frames):
        value = int(round(0.5 * 32767 * math.sin(2 * math.pi * frequency * i / rate)))
        data += struct.pack("<hh", value, value)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, rate, frequency, target in (("pass-96k", 96000, 21600.0, 48000), ("alias-96k", 96000, 24720.0, 48000),
                                           ("up-22k", 22050, 9922.5, 44100)):
        source = os.path.join(out, name + ".wav")
        write_tone(source, rate, frequency, 1.0)
        subprocess.run(["sox", "-D", source, "-b", "16", os.path.join(out, name + "-sox.wav"), "rate", "-v", str(target)],
                       check=True)


if __name__ == "__main__":
    main()
