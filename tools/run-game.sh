#!/usr/bin/env bash
# Sets the machine up and builds only the 64-bit game (tools/setup.sh x86_64 game), then runs it
# under Wine. On a machine without a display an Xvfb display is started for the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" x86_64 game
build="$top/build/x86_64"
cd "$build/bin"
ZARNET_TIMEOUT=${ZARNET_TIMEOUT:-86400} exec "$top/tools/wine-run.sh" --prefix "$build/wineprefix" Hollowpane.exe "$@"
