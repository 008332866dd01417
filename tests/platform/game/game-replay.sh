#!/usr/bin/env bash
# Plays one route of the game through the replay program and checks what it left behind: the
# exit code, what the player saw, the save file, the log and the screenshots.
#   game-replay.sh <route> <hollowpane_replay.exe> <work folder> <artifacts folder> <wine-run command...>
set -u
route=$1 replay=$2 work=$3 artifacts=$4; shift 4
wine_run=("$@")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work"; cd "$work" || exit 1

# One sample: the multisampling probe of a WARP device asks for no more, and the few frames the
# replay draws (its screenshots, the game's captures) cost less on the software rasteriser.
mkdir -p Engine
printf '[D3D11]\neDriverType=WARP\n' > Engine/config.ini

# The tips route starts from a save with tips 0 and 2 unlocked, tip 1 holding a 2, tip 3 a
# value other than 1 and a cut-off fifth value: only the whole values equal to 1 unlock.
if [ "$route" = tips ]; then
    mkdir -p Save
    printf '\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00\x01\x00\x00\x01\x00' > Save/savedata.bin
    cp Save/savedata.bin savedata.before
fi

# The text-fit route opens every tip page: all ten are unlocked. The held-save route starts from
# the same save, which the replay program holds open while the game starts (the held-ending route
# to the end).
if [ "$route" = text-fit ] || [ "$route" = held-save ] || [ "$route" = held-ending ]; then
    mkdir -p Save
    printf '\x01\x00\x00\x00%.0s' 1 2 3 4 5 6 7 8 9 10 > Save/savedata.bin
    cp Save/savedata.bin savedata.before
fi

HOLLOWPANE_ROUTE=$route "${wine_run[@]}" --timeout 800 "$replay" > replay.out 2>&1
rc=$?
exec /usr/bin/python3 "$here/check-replay.py" "$route" "$rc" "$work" "$artifacts"
