#!/usr/bin/env python3
"""Makes the embedded WAV fixtures of the audio tests in <out folder>, written
here independently of the engine's writer:
  wav-24bit-stereo.wav  FILE 30300: 48 000 Hz, 24-bit stereo, an odd LIST chunk before "fmt "
  wav-8bit-mono.wav     FILE 30301: 11 025 Hz, 8-bit mono
  wav-float-stereo.wav  FILE 30302: 96 000 Hz, 32-bit float stereo, an 18-byte "fmt " and a "fact" chunk
The sample patterns are repeated in AudioFormatTest.cpp; change both together."""
import os
import struct
import sys


def chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, bits, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra)


def pcm24(value):
    return struct.pack("<i", value)[:3]


def wav24():
    data = bytearray()
    for i in range(1000):
        left = (i * 7919) % (1 << 24) - (1 << 23)
        data += pcm24(left) + pcm24(-left if left != -(1 << 23) else 0)
    return riff([chunk(b"LIST", b"INFOtest!"), fmt(1, 2, 48000, 24), chunk(b"data", bytes(data))])


def wav8():
    data = bytes((i * 37) & 0xFF for i in range(500))
    return riff([fmt(1, 1, 11025, 8), chunk(b"data", data)])


def wavfloat():
    data = bytearray()
    for i in range(800):
        data += struct.pack("<ff", (i % 200 - 100) / 100.0, 1.25)
    return riff([fmt(3, 2, 96000, 32, struct.pack("<H", 0)), chunk(b"fact", struct.pack("<I", 800)),
                 chunk(b"data", bytes(data))])


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, maker in (("wav-24bit-stereo.wav", wav24), ("wav-8bit-mono.wav", wav8),
                        ("wav-float-stereo.wav", wavfloat)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(maker())


if __name__ == "__main__":
    main(sys.argv[1])
