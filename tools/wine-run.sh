#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix, display, locale and sound.
#   wine-run.sh [--prefix DIR] [--timeout SECONDS] [--no-display] program.exe [arguments...]
# Without --prefix the prefix is $ZARNET_WINEPREFIX or build/wineprefix beside this script.
# A display is started for the run when none is given in DISPLAY.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"

prefix=${ZARNET_WINEPREFIX:-$here/../build/wineprefix}
limit=${ZARNET_TIMEOUT:-600}
display_wanted=1
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --no-display) display_wanted=0; shift ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] [--timeout S] program.exe [args]" >&2; exit 2; }

zarnet_wine_env "$(realpath -m "$prefix")"
zarnet_wine_prefix || exit 1

xvfb_pid=""
if [ $display_wanted = 1 ] && [ -z "${DISPLAY:-}" ]; then
    pidfile=$(mktemp)
    display=$(zarnet_start_xvfb "$pidfile") || exit 1
    xvfb_pid=$(cat "$pidfile"); rm -f "$pidfile"
    export DISPLAY=":$display"
fi

# Wine's own background processes (services, the desktop) inherit the output of the program
# that started them and would keep a caller's pipe open long after the program ended: unless the
# output is a terminal, collect it in files and pass it on when the program is done.
if [ -t 1 ]; then
    timeout --kill-after=3 "$limit" "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$@"
    rc=$?
else
    out=$(mktemp); err=$(mktemp)
    timeout --kill-after=3 "$limit" "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$@" >"$out" 2>"$err" </dev/null
    rc=$?
    cat "$out"; cat "$err" >&2
    # A program that failed before it wrote a byte leaves a test log with nothing to go on.
    [ $rc -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ] && echo "wine-run: $1 ended with $rc and wrote nothing" >&2
    rm -f "$out" "$err"
fi
[ $rc -eq 124 ] && echo "wine-run: $1 timed out after $limit s" >&2
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
exit $rc
