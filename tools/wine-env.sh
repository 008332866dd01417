# Shared Wine environment for running the project's Windows programs on Linux.
# Sourced by wine-run.sh and run-tests.sh; defines functions, changes nothing by itself.

ZARNET_WINE=${ZARNET_WINE:-/usr/lib/wine/wine64}
ZARNET_WINESERVER=${ZARNET_WINESERVER:-/usr/lib/wine/wineserver}

# Exports the environment every Windows program of the project runs in.
#   $1: the Wine prefix folder (created on first use by zarnet_wine_prefix)
zarnet_wine_env() {
    export WINEPREFIX="$1"
    export WINEARCH=win64
    # WINEDEBUG=+chan,... turns Wine's channels back on while debugging.
    export WINEDEBUG="${ZARNET_WINEDEBUG:--all}"
    # No installer dialogs, and no debugger that would hang a crashed run.
    local overrides="mscoree,mshtml=;winedbg.exe=d"
    # Sound goes to the null ALSA device unless a PulseAudio server is asked for.
    if [ "${ZARNET_AUDIO:-alsa}" = alsa ]; then
        overrides="$overrides;winepulse.drv=d"
        export ALSA_CONFIG_PATH="$WINEPREFIX.alsa.conf"
    fi
    export WINEDLLOVERRIDES="$overrides${ZARNET_DLLOVERRIDES:+;$ZARNET_DLLOVERRIDES}"
    # Japanese locale: the ANSI code page is 932, as on the machines the game is made for.
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
}

# Creates the prefix once (about 10 s); concurrent callers wait for the first.
zarnet_wine_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX.alsa.conf" ]; then
        printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\nctl.!default { type hw card 0 }\n' \
            > "$WINEPREFIX.alsa.conf.tmp" && mv "$WINEPREFIX.alsa.conf.tmp" "$WINEPREFIX.alsa.conf"
    fi
    [ -f "$WINEPREFIX/.zarnet-ready" ] && return 0
    (
        flock 9
        [ -f "$WINEPREFIX/.zarnet-ready" ] && exit 0
        echo "wine: creating prefix $WINEPREFIX" >&2
        rm -rf "$WINEPREFIX"
        timeout 300 "$ZARNET_WINE" wineboot -i >/dev/null 2>&1
        timeout 60 "$ZARNET_WINESERVER" -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine: prefix creation failed" >&2; exit 1; }
        touch "$WINEPREFIX/.zarnet-ready"
    ) 9>"$WINEPREFIX.lock"
}

# Starts an Xvfb display and prints its number; the PID goes to the file named by $1.
zarnet_start_xvfb() {
    local pidfile="$1" fifo display
    fifo=$(mktemp -u /tmp/zarnet-xvfb.XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp -noreset 7>"$fifo" >/dev/null 2>&1 &
    echo $! > "$pidfile"
    read -r -t 20 display < "$fifo" || display=""
    rm -f "$fifo"
    [ -n "$display" ] || { echo "wine: Xvfb did not start" >&2; return 1; }
    echo "$display"
}
