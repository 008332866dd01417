#!/usr/bin/env bash
# The game's frame rate on the title screen and in the room, as Wine's +fps channel reports its
# presents: starts the built game on a private display, clicks past the splash, waits on the title,
# clicks "はじめる" and waits in the first day's room. Prints the median of each screen's reports
# and writes them, with a screenshot of each screen, to build/x86_64/artifacts/game-fps/.
#   tools/game-fps.sh                  ZARNET_FPS_RUNS (default 1) runs
#   ZARNET_FPS_CPUS=4-7                pins the game and its display to these CPUs (taskset -c)
#   ZARNET_FPS_DRIVER=WARP             runs with "D3D11.eDriverType=WARP" in Engine/config.ini, on which
#                                      the multisampling probe asks for one sample
#   ZARNET_FPS_TITLE_SECONDS (25), ZARNET_FPS_ROOM_SECONDS (60): time spent on each screen; the
#   last 12 seconds of each are measured (the title's steam has built up by then)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/x86_64"
game="$build/bin/Hollowpane.exe"
[ -f "$game" ] || { echo "game-fps: $game is missing; build first" >&2; exit 1; }
runs=${ZARNET_FPS_RUNS:-1}
title_s=${ZARNET_FPS_TITLE_SECONDS:-25}
room_s=${ZARNET_FPS_ROOM_SECONDS:-60}
out="$build/artifacts/game-fps"
rm -rf "$out"
mkdir -p "$out"

. "$top/tools/wine-env.sh"
zarnet_wine_env "$build/wineprefix"
zarnet_wine_prefix
export WINEDEBUG=+fps,+timestamp
pin=()
[ -n "${ZARNET_FPS_CPUS:-}" ] && pin=(taskset -c "$ZARNET_FPS_CPUS")
xvfb_pid=""
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    true
}
trap cleanup EXIT
pidfile=$(mktemp)
display=$(zarnet_start_xvfb "$pidfile")
xvfb_pid=$(cat "$pidfile"); rm -f "$pidfile"
export DISPLAY=":$display"
[ ${#pin[@]} -gt 0 ] && taskset -pc "$ZARNET_FPS_CPUS" "$xvfb_pid" >/dev/null

# Seconds on Wine's clock (+timestamp) of the latest line the game wrote.
wine_clock() { awk -F: '/^[0-9]+\.[0-9]+:/ { t = $1 } END { print t + 0 }' "$1"; }

# The game's window, once it is shown.
game_window() {
    local w
    for _ in $(seq 1 120); do
        w=$(xdotool search --onlyvisible --name '^Hollowpane$' 2>/dev/null | head -1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.5
    done
    return 1
}

for i in $(seq 1 "$runs"); do
    work="$out/run-$i"
    mkdir -p "$work"
    [ "${ZARNET_FPS_DRIVER:-}" = WARP ] && zarnet_one_sample_config "$work"
    (cd "$work" && exec "${pin[@]}" timeout $((title_s + room_s + 120)) "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$game" >game.out 2>game.err) &
    game_pid=$!
    window=$(game_window) || { echo "game-fps: the game's window did not appear" >&2; exit 1; }
    sleep 3
    # Clicks are held for a few frames: the game reads the button once a frame.
    click() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1 sleep 0.4 mouseup 1 mousemove --window "$window" 4 4; }
    click 4 4 # past the splash
    sleep "$title_s"
    title_end=$(wine_clock "$work/game.err")
    import -window root "$work/title.png" 2>/dev/null || true
    # "はじめる" on the 720 x 576 title without unlocked tips: x 288-432, y 379-415.
    click 360 397
    sleep "$room_s"
    room_end=$(wine_clock "$work/game.err")
    import -window root "$work/room.png" 2>/dev/null || true
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
    # The ended game's window can stay listed for a moment: the next run must find its own.
    for _ in $(seq 1 40); do
        xdotool search --onlyvisible --name '^Hollowpane$' >/dev/null 2>&1 || break
        sleep 0.5
    done
    printf '%s %s\n' "$title_end" "$room_end" > "$work/phases.txt"
done

python3 - "$out" "$runs" <<'PY'
import os, re, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
screens = {"title": [], "room": []}
for i in range(1, runs + 1):
    work = os.path.join(out, f"run-{i}")
    title_end, room_end = (float(v) for v in open(os.path.join(work, "phases.txt")).read().split())
    for line in open(os.path.join(work, "game.err"), errors="replace"):
        m = re.match(r"([0-9.]+):.*:fps:wined3d_cs_exec_present .* approx ([0-9.]+)fps", line)
        if not m:
            continue
        t, fps = float(m.group(1)), float(m.group(2))
        if title_end - 12 <= t <= title_end:
            screens["title"].append(fps)
        elif room_end - 12 <= t <= room_end:
            screens["room"].append(fps)
lines = []
for name, values in screens.items():
    if values:
        lines.append(f"{name} {statistics.median(values):.1f} ({len(values)} reports)")
    else:
        lines.append(f"{name} - (no reports)")
text = "\n".join(lines) + "\n"
open(os.path.join(out, "fps.txt"), "w").write(text)
print(text, end="")
PY
