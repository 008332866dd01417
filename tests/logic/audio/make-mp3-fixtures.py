#!/usr/bin/env python3
"""Makes the MP3 fixtures of the MP3 decoder tests in <out folder>, encoded by lame:
  mono-32k.mp3    FILE 30310: 32 000 Hz mono, a 440 Hz tone of 16 000 frames
  stereo-44k.mp3  FILE 30311: 44 100 Hz stereo, a 440 Hz tone on the left, silence on the right, 22 050 frames
  id3-only.mp3    FILE 30312: an ID3v2 tag and no audio
  mpeg2-22k.mp3   FILE 30313: MPEG-2, 22 050 Hz stereo at 64 kbit/s, a 440 Hz tone on the left, 11 025 frames
  mpeg25-8k.mp3   FILE 30314: MPEG-2.5, 8 000 Hz mono at -V 9, a 440 Hz tone of 4 000 frames
  crc-44k.mp3     FILE 30315: stereo-44k.mp3's audio with CRC-protected frames (FF FA)
  junk-22k.mp3    FILE 30316: mpeg2-22k.mp3 behind 3 000 bytes that are no MPEG frames
  tail-44k.mp3    FILE 30317: 44 100 Hz stereo at -V 2 (an Xing/LAME tag), 22 050 frames, followed by
                  six stray MPEG-2 22 050 Hz frame headers with random bytes between them
  joined.mp3      FILE 30318: 44 100 Hz stereo of 22 050 frames, then 22 050 Hz stereo of 11 025
                  frames, both at constant bitrates without a tag, one after the other
  free-44k.mp3    FILE 30319: 44 100 Hz stereo, 22 050 frames, free format at 400 kbit/s
  layer2-44k.mp2  FILE 30320: 44 100 Hz stereo, 22 050 frames, MPEG-1 Layer II (GStreamer's libav encoder)
  joined-tagged.mp3 FILE 30321: two lame streams with their Info tags one after the other (cat), both
                  44 100 Hz stereo at 128 kbit/s: 22 050 frames, then 44 100 frames
The lengths and tones are repeated in CMP3Test.cpp; change both together."""
import math
import os
import random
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
        encode(stereo, os.path.join(out, "crc-44k.mp3"), "-b", "128", "-m", "s", "-p")
        low = os.path.join(work, "low.wav")
        write_wav(low, 22050, 2, 11025)
        encode(low, os.path.join(out, "mpeg2-22k.mp3"), "-b", "64", "-m", "s")
        lowest = os.path.join(work, "lowest.wav")
        write_wav(lowest, 8000, 1, 4000)
        encode(lowest, os.path.join(out, "mpeg25-8k.mp3"), "-V", "9", "-m", "m")
        encode(stereo, os.path.join(work, "vbr.mp3"), "-V", "2", "-m", "s")
        encode(stereo, os.path.join(work, "first.mp3"), "-t", "-b", "128", "-m", "s")
        encode(low, os.path.join(work, "second.mp3"), "-t", "-b", "64", "-m", "s")
        encode(stereo, os.path.join(out, "free-44k.mp3"), "--freeformat", "-b", "400", "-m", "s")
        longer = os.path.join(work, "longer.wav")
        write_wav(longer, 44100, 2, 44100)
        encode(longer, os.path.join(work, "longer.mp3"), "-b", "128", "-m", "s")
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + stereo, "!", "wavparse", "!",
                        "audioconvert", "!", "avenc_mp2", "!", "filesink",
                        "location=" + os.path.join(out, "layer2-44k.mp2")], check=True)
        # Stray bytes after a tagged stream in which the decoder finds frames at another rate.
        stray = random.Random(1)
        tail = b"".join(bytes([0xFF, 0xF3, 0x80, 0x00]) + bytes(stray.getrandbits(8) for _ in range(204))
                        for _ in range(6))
        with open(os.path.join(work, "vbr.mp3"), "rb") as f:
            tagged = f.read()
        with open(os.path.join(out, "tail-44k.mp3"), "wb") as f:
            f.write(tagged + tail)
        with open(os.path.join(out, "joined.mp3"), "wb") as f:
            for part in ("first.mp3", "second.mp3"):
                with open(os.path.join(work, part), "rb") as g:
                    f.write(g.read())
        with open(os.path.join(out, "joined-tagged.mp3"), "wb") as f:
            for part in (os.path.join(out, "stereo-44k.mp3"), os.path.join(work, "longer.mp3")):
                with open(part, "rb") as g:
                    f.write(g.read())
    # A recorder's header or a broken tag: bytes with FF in them but no frame header.
    junk = bytes(0xFF if i % 50 == 0 else (i * 7) & 0x7F for i in range(3000))
    with open(os.path.join(out, "mpeg2-22k.mp3"), "rb") as f:
        low_stream = f.read()
    with open(os.path.join(out, "junk-22k.mp3"), "wb") as f:
        f.write(junk + low_stream)
    # ID3v2.3 header with an empty (zero-length) tag body.
    with open(os.path.join(out, "id3-only.mp3"), "wb") as f:
        f.write(b"ID3\x03\x00\x00\x00\x00\x00\x00")


if __name__ == "__main__":
    main()
