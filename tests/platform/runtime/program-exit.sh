#!/usr/bin/env bash
# Runs the game and ends it as a user would, then checks its exit code and its log's last lines.
#   program-exit.sh <mode> <Hollowpane.exe> <zarnet_post_message.exe> <work folder> <wine-run command...>
# mode: close (the close button's message), escape (the Escape key's message), quit (WM_QUIT posted
# to the window: the UI thread asks the game to end), x-key (Escape typed on the X server's
# keyboard through xdotool; skipped, exit 77, without xdotool), x-play (through the X server as a
# player: a click ends the splash, a click on the title's first entry starts the week,
# PrintScreen on the title and in the first room, then Escape), x-first-click (through the X server
# on a fresh run: the splash plays out untouched, then one short click on the title's first entry,
# pressed and released at once, must start the week).
set -u
mode=$1 game=$2 helper=$3 work=$4; shift 4
wine_run=("$@")

if [ "${mode#x-}" != "$mode" ] && ! command -v xdotool >/dev/null; then
    echo "xdotool is not installed"; exit 77
fi
rm -rf "$work"; mkdir -p "$work"; cd "$work" || exit 1
fail_early=0

# Waits up to $3 seconds until the game's window $1 shows $2: "menu" (the title's first entry is
# drawn), "week" (the title's picture is gone and the date card of the first day shows) or "room"
# (the room's walls and floor fill the window: a fifth of its pixels or more are lit there, a
# twentieth on the title).
screen_wait() {
    /usr/bin/python3 - "$DISPLAY" "$1" "$2" "$3" <<'PY'
import subprocess, sys, time
from PIL import ImageGrab
display, window, what, limit = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])

def bright(image, box):
    # Pixels of the light text and pictures over the dark background.
    return sum(1 for r, g, b in image.crop(box).convert("RGB").getdata() if r + g + b > 450)

end = time.time() + limit
while time.time() < end:
    geometry = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
    if "X" in geometry:
        x, y = int(geometry["X"]), int(geometry["Y"])
        image = ImageGrab.grab(xdisplay=display).crop((x, y, x + 720, y + 576))
        entry = bright(image, (300, 382, 420, 412))   # "はじめる"
        picture = bright(image, (90, 100, 630, 240))  # the title's picture
        card = bright(image, (200, 250, 520, 290))    # the date card, just above the middle
        if what == "menu" and entry > 40:
            sys.exit(0)
        if what == "week" and picture < 20 and card > 40:
            sys.exit(0)
        if what == "room":
            lit = sum(1 for r, g, b in image.convert("RGB").getdata() if r + g + b > 150)
            if lit > 720 * 576 // 5:
                sys.exit(0)
    time.sleep(0.2)
sys.exit(1)
PY
}

"${wine_run[@]}" --timeout 100 "$game" > game.out 2>&1 &
game_pid=$!

case "$mode" in
    close|escape|quit)
        "${wine_run[@]}" --timeout 40 "$helper" "Hollowpane" "$(basename "$game")" "$mode" || { echo "could not reach the window"; }
        ;;
    x-key|x-play|x-first-click)
        # Other programs on the display may show windows of the same title: take the one whose
        # process (the window's _NET_WM_PID, which Wine sets) runs the game.
        game_window() {
            local window pid
            for window in $(xdotool search --all --name '^Hollowpane$' 2>/dev/null); do
                pid=$(xprop -id "$window" _NET_WM_PID 2>/dev/null | awk '{ print $3 }')
                [ -n "$pid" ] && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qiF "$(basename "$game")" \
                    && { echo "$window"; return; }
            done
        }
        id=""
        # A loaded machine can take a while to start the game: wait up to 60 s for its window.
        for _ in $(seq 1 300); do
            id=$(game_window)
            [ -n "$id" ] && break
            sleep 0.2
        done
        if [ -z "$id" ]; then
            echo "the window did not appear on the X server; its windows:"
            for window in $(xdotool search --all --name '.' 2>/dev/null | head -20); do
                pid=$(xprop -id "$window" _NET_WM_PID 2>/dev/null | awk '{ print $3 }')
                echo "  $(xdotool getwindowname "$window" 2>/dev/null) | $(xprop -id "$window" WM_CLASS 2>/dev/null)" \
                     "| pid ${pid:-none}: $(tr '\0' ' ' < "/proc/${pid:-0}/cmdline" 2>/dev/null)"
            done
        fi
        sleep 0.5
        if [ "$mode" = x-play ]; then
            # The window is 720 x 576: the title's first entry is centred at (360, 397). Keys and
            # buttons are held for a few frames: the game samples them once a frame. Each step waits
            # for the screen it needs (a loaded machine takes its time), not for a fixed time.
            xdotool windowraise "$id" mousemove --window "$id" 360 300 mousedown 1 sleep 0.25 mouseup 1
            if ! screen_wait "$id" menu 60; then
                echo "the title menu did not appear"; fail_early=1
            fi
            xdotool mousemove --window "$id" 360 397 keydown Print sleep 0.3 keyup Print
            sleep 1
            xdotool mousedown 1 sleep 0.25 mouseup 1
            if ! screen_wait "$id" room 60; then
                echo "the first room did not appear"; fail_early=1
            fi
            xdotool mousemove --window "$id" 20 20 keydown Print sleep 0.3 keyup Print
            sleep 1
        fi
        if [ "$mode" = x-first-click ]; then
            # The title's first entry is centred at (360, 397) of the 720 x 576 window: wait until it
            # is drawn (the title has faded in), point at it as a player would, and click once.
            # The week has begun when the title's picture is gone and the day's date card shows.
            if ! screen_wait "$id" menu 60; then
                echo "the title menu did not appear"; fail_early=1
            else
                xdotool mousemove --window "$id" 360 397
                sleep 0.5
                xdotool click 1
                screen_wait "$id" week 30 || { echo "one click on the title's first entry did not start the week"; fail_early=1; }
            fi
        fi
        # With no window manager the keyboard focus follows the pointer: raise the window, point
        # at it and click it (which activates it; a click does not end the game), then type.
        # On a loaded machine the key can come before the window has the focus: as a user would,
        # press it again when the game has not ended after a while.
        for _ in 1 2 3 4; do
            xdotool windowraise "$id" mousemove --window "$id" 320 240 click 1
            sleep 0.3
            xdotool key Escape
            for _ in $(seq 1 50); do
                kill -0 $game_pid 2>/dev/null || break 2
                sleep 0.2
            done
        done
        ;;
esac

wait $game_pid
rc=$?
log=$(/usr/bin/python3 - Hollowpane_log.html <<'PY'
import html, re, sys
try:
    page = open(sys.argv[1], encoding="utf-8").read()
except OSError:
    sys.exit(0)
for text in re.findall(r'<p class="[^"]*">(.*?)</p>', page):
    print(html.unescape(text))
PY
)
case "$mode" in
    close) expected_event="System::Update() : ExitEvent CloseButton" ;;
    quit) expected_event="System::Update() : ExitEvent System::Exit() called" ;;
    *) expected_event="System::Update() : ExitEvent EscapeKey" ;;
esac
fail=$fail_early
[ $rc -eq 0 ] || { echo "exit code $rc, expected 0"; fail=1; }
for line in "$expected_event" "メインスレッドを終了しました。" "ウィンドウメッセージの終了を待機中です。" \
            "ウィンドウ表示を終了しました。" "ウィンドウクラスの登録を解除しました。" "エンジンを終了しました。"; do
    grep -qxF "$line" <<<"$log" || { echo "log lacks: $line"; fail=1; }
done
# The end lines come in this order, and the page is complete (licence list and closing tag).
# (The game updates a few more times on its way out, each update naming the event again.)
order=$(grep -nxF -e "$expected_event" -e "メインスレッドを終了しました。" -e "エンジンを終了しました。" <<<"$log" | cut -d: -f2- | uniq)
[ "$order" = "$(printf '%s\n' "$expected_event" "メインスレッドを終了しました。" "エンジンを終了しました。")" ] \
    || { echo "end lines out of order:"; echo "$order"; fail=1; }
grep -q "</html>" Hollowpane_log.html 2>/dev/null || { echo "the log page is not closed"; fail=1; }
if [ "$mode" = x-play ]; then
    # Two screenshots, the title and the room: neither a flat colour, and not alike.
    /usr/bin/python3 - Screenshot <<'PY' || fail=1
import os, sys
from PIL import Image, ImageChops
files = sorted(os.listdir(sys.argv[1])) if os.path.isdir(sys.argv[1]) else []
if len(files) != 2:
    sys.exit("expected two screenshots, got %s" % files)
title, room = (Image.open(os.path.join(sys.argv[1], f)).convert("RGB") for f in files)
for name, image in (("title", title), ("room", room)):
    if all(low == high for low, high in image.getextrema()):
        sys.exit("the %s screenshot is a flat colour" % name)
difference = ImageChops.difference(title, room).convert("L")
changed = sum(1 for value in difference.getdata() if value > 24)
if changed < title.width * title.height // 20:
    sys.exit("the room looks like the title (%d pixels differ)" % changed)
PY
fi
[ $fail -eq 0 ] && echo "ok: $mode ended the run with exit 0"
exit $fail
