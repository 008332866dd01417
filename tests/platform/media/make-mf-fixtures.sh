#!/usr/bin/env bash
# Makes the Media Foundation decoding fixtures in <out folder> with GStreamer's encoders: half a
# second of a 440 Hz tone (audiotestsrc, amplitude 0.5) in each file.
#   aac-stereo.m4a  44 100 Hz stereo, AAC in MPEG-4
#   aac-mono.m4a    22 050 Hz mono, AAC in MPEG-4
#   wma-stereo.wma  32 000 Hz stereo, WMA 2 in ASF (libav's muxer)
#   mp3-stereo.mp3  44 100 Hz stereo, MP3
#   wav-mono.wav    48 000 Hz mono, 16-bit PCM
# The rates and lengths are repeated in MediaFoundationTest.cpp; change both together.
set -euo pipefail
out=$1
mkdir -p "$out"
tone() { # rate channels
    echo "audiotestsrc num-buffers=5 samplesperbuffer=$(($1 / 10)) freq=440 volume=0.5 ! audio/x-raw,format=S16LE,rate=$1,channels=$2 ! audioconvert"
}
make() { # name rate channels encoder...
    local name=$1 rate=$2 channels=$3; shift 3
    # shellcheck disable=SC2046
    gst-launch-1.0 -q $(tone "$rate" "$channels") ! "$@" ! filesink location="$out/$name.part"
    mv "$out/$name.part" "$out/$name"
}
make aac-stereo.m4a 44100 2 avenc_aac ! mp4mux
make aac-mono.m4a 22050 1 avenc_aac ! mp4mux
make wma-stereo.wma 32000 2 avenc_wmav2 ! avmux_asf
make mp3-stereo.mp3 44100 2 lamemp3enc target=bitrate bitrate=128 ! id3v2mux
make wav-mono.wav 48000 1 wavenc
