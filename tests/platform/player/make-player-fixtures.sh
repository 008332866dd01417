#!/usr/bin/env bash
# Makes the media player's video fixtures in <out folder> with GStreamer: 2 s at 30 fps of a
# 64x48 picture whose top half is red and bottom half blue (videobox adds the blue half, so the
# colours tell a flipped picture from a right one).
#   mjpeg.avi         MJPEG frames in AVI
#   uncompressed.avi  32-bit BGRx frames in AVI
#   mjpeg-pcm.avi     MJPEG frames and 2 s of a 440 Hz tone, 44 100 Hz stereo 16-bit PCM
#   pcm-only.avi      the tone alone, no video stream
# The sizes and lengths are repeated in MediaPlayerTest.cpp; change both together.
set -euo pipefail
out=$1
mkdir -p "$out"
picture="videotestsrc num-buffers=60 pattern=solid-color foreground-color=0xffff0000 ! video/x-raw,format=AYUV,width=64,height=24,framerate=30/1 ! videobox bottom=-24 fill=blue ! videoconvert"
tone="audiotestsrc num-buffers=20 samplesperbuffer=4410 freq=440 volume=0.5 ! audio/x-raw,format=S16LE,rate=44100,channels=2"
launch() { # name pipeline...
    local name=$1; shift
    # shellcheck disable=SC2068
    gst-launch-1.0 -q $@
    mv "$out/$name.part" "$out/$name"
}
launch mjpeg.avi $picture ! jpegenc quality=95 ! avimux ! filesink location="$out/mjpeg.avi.part"
launch uncompressed.avi $picture ! video/x-raw,format=BGRx ! avimux ! filesink location="$out/uncompressed.avi.part"
launch mjpeg-pcm.avi avimux name=mux ! filesink location="$out/mjpeg-pcm.avi.part" \
    $picture ! jpegenc quality=95 ! mux. $tone ! mux.
launch pcm-only.avi $tone ! avimux ! filesink location="$out/pcm-only.avi.part"
