# Shared Wine environment for running the project's Windows programs on Linux.
# Sourced by wine-run.sh and run-tests.sh; defines functions, changes nothing by itself.

ZARNET_WINE=${ZARNET_WINE:-/usr/lib/wine/wine64}
ZARNET_WINESERVER=${ZARNET_WINESERVER:-/usr/lib/wine/wineserver}
# What every Windows program is started through: the host's address-space randomisation off. Wine
# maps its shared user data at a fixed address early in a process's start, and with randomisation
# a process now and then finds that address taken and ends at once, without a word (exit code 1;
# with Wine's error channel on: "failed to map the shared user data: c0000018"; about one start in
# 4,000 here).
ZARNET_WINE_START=(setarch "$(uname -m)" -R)

# Makes a run folder's Engine/config.ini ask for the WARP driver type, on which the engine's
# multisampling probe asks for one sample.
#   $1: the folder the program runs in
zarnet_one_sample_config() {
    mkdir -p "$1/Engine" && printf '[D3D11]\neDriverType=WARP\n' > "$1/Engine/config.ini"
}

# Exports the environment every Windows program of the project runs in.
#   $1: the Wine prefix folder (created on first use by zarnet_wine_prefix)
zarnet_wine_env() {
    export WINEPREFIX="$1"
    export WINEARCH=win64
    # WINEDEBUG=+chan,... turns Wine's channels back on while debugging.
    export WINEDEBUG="${ZARNET_WINEDEBUG:--all}"
    # No installer dialogs, no debugger that would hang a crashed run, and no host browser opened
    # by a URL launch.
    local overrides="mscoree,mshtml=;winedbg.exe=d;winebrowser.exe=d"
    # Sound goes to the null ALSA device unless a PulseAudio server is asked for.
    if [ "${ZARNET_AUDIO:-alsa}" = alsa ]; then
        overrides="$overrides;winepulse.drv=d"
        export ALSA_CONFIG_PATH="$WINEPREFIX.alsa.conf"
    fi
    export WINEDLLOVERRIDES="$overrides${ZARNET_DLLOVERRIDES:+;$ZARNET_DLLOVERRIDES}"
    # No shader disk cache for Mesa's OpenGL under Direct3D: its thread runs at the lowest priority
    # and the host's exit waits for it, while the wineserver kills a process still running half a
    # second after its last Windows thread ended (exit 137 after a clean end on a loaded machine).
    # Programs running side by side then share no cache files either.
    export MESA_SHADER_CACHE_DISABLE=true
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
    [ -f "$WINEPREFIX/.zarnet-ready" ] && [ -f "$WINEPREFIX/.zarnet-fonts-2" ] && return 0
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.zarnet-ready" ]; then
            echo "wine: creating prefix $WINEPREFIX" >&2
            rm -rf "$WINEPREFIX"
            timeout 300 "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" wineboot -i >/dev/null 2>&1
            timeout 60 "$ZARNET_WINESERVER" -w
            [ -f "$WINEPREFIX/system.reg" ] || { echo "wine: prefix creation failed" >&2; exit 1; }
            touch "$WINEPREFIX/.zarnet-ready"
        fi
        if [ ! -f "$WINEPREFIX/.zarnet-fonts-2" ]; then
            zarnet_wine_font_substitutes || { echo "wine: font substitutes failed" >&2; exit 1; }
            touch "$WINEPREFIX/.zarnet-fonts-2"
        fi
        # The set-up's wineserver and the services it started linger a few seconds: wait for them
        # to end, so that no caller meets a server on its way out (a program that connects just
        # before it exits ends at once, without a word) and the registry is on disk.
        timeout 60 "$ZARNET_WINESERVER" -w
    ) 9>"$WINEPREFIX.lock"
}

# Faces the program asks for that Wine does not have ("Meiryo" and the game's) are substituted by
# Japanese faces of Debian's font packages, so that Japanese text renders rather than boxes.
# Meiryo's cell (win ascent + descent) is 1.5 em and the font component asks for a cell of twice
# the size: its stand-in is M PLUS 1 of fonts-mplus (1.45 em), so that text is as wide as the game
# lays it out (IPAPGothic, at 1.08 em, made every text about 1.4 times too wide).
# Called with the prefix's lock held; bump the marker's number above when the list changes.
zarnet_wine_font_substitutes() {
    local reg="$WINEPREFIX.fonts.reg"
    {
        printf '\xff\xfe'
        printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
            '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
            '"Meiryo"="M PLUS 1"' \
            '"メイリオ"="M PLUS 1"' \
            '"HG正楷書体-PRO"="IPAPMincho"' | iconv -f UTF-8 -t UTF-16LE
    } > "$reg" || return 1
    timeout 120 "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" regedit /S "$(zarnet_windows_path "$reg")" >/dev/null 2>&1 || return 1
    timeout 60 "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v Meiryo 2>/dev/null | grep -q 'M PLUS 1'
}

# Maps drive Y: of the prefix to one scratch folder (idempotent): the file-monitor tests watch
# files there, since Wine reports directory changes only in a drive's root and in folders made
# after the watch started.
#   $1: the scratch folder
zarnet_scratch_drive() {
    mkdir -p "$1" "$WINEPREFIX/dosdevices" || return 1
    [ "$(readlink "$WINEPREFIX/dosdevices/y:")" = "$1" ] && return 0
    ln -sfn "$1" "$WINEPREFIX/dosdevices/y:.tmp$$" && mv -T "$WINEPREFIX/dosdevices/y:.tmp$$" "$WINEPREFIX/dosdevices/y:"
}

# The Windows form of a Linux path (Wine maps the root folder to drive Z:).
zarnet_windows_path() {
    printf 'Z:%s' "$(realpath "$1" | tr / '\\')"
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
