#!/usr/bin/env bash
# Runs ctest in a build folder inside one Wine session: a display, a persistent wineserver
# and the prefix are set up once for all tests and torn down at the end.
#   tools/test-session.sh <build folder> [ctest arguments...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
build=$(realpath "$1"); shift

zarnet_wine_env "$build/wineprefix"
export ZARNET_AUTO_ANSWER_DIALOGS=1
zarnet_wine_prefix || exit 1
zarnet_scratch_drive "$build/test-work/y-drive" || exit 1

# The outside-files suite's tables (tests/corpus/run-corpus.py) of this session are shown at its end.
tables="$build/artifacts/corpus"
session_stamp=$(mktemp)
print_corpus_tables() {
    local table
    for table in "$tables"/*.md; do
        [ -f "$table" ] && [ "$table" -nt "$session_stamp" ] || continue
        printf '\n== corpus table %s\n' "$table"
        cat "$table"
    done
    rm -f "$session_stamp"
}

xvfb_pid=""
cleanup() {
    print_corpus_tables
    "$ZARNET_WINESERVER" -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    pidfile=$(mktemp)
    display=$(zarnet_start_xvfb "$pidfile") || exit 1
    xvfb_pid=$(cat "$pidfile"); rm -f "$pidfile"
    export DISPLAY=":$display"
fi
# Keeps the server up between the tests' processes, so each starts in a fraction of a second.
# "-p" leaves quietly, with 2, when a server of the prefix still runs, and one on its way out
# (the prefix's set-up leaves one) would end under the first tests: wait for it to end, then
# insist on ours. A server that does not end by itself (an earlier session's) serves as well.
if timeout 30 "$ZARNET_WINESERVER" -w; then
    "$ZARNET_WINESERVER" -p || { echo "wine: no persistent wineserver for $WINEPREFIX" >&2; exit 1; }
else
    echo "wine: using the wineserver already running for $WINEPREFIX" >&2
fi

# A new prefix registers its sound devices when a program first opens one, and programs opening
# them at the same moment can each register a device of their own; Wine's XAudio2 then faults in
# the programs whose device is gone (tests/support/OpenSoundDevices.cpp). One program opens them
# first, alone. (Its output goes through a file: the Wine services it starts inherit it.)
if [ -x "$build/bin/zarnet_open_sound_devices.exe" ]; then
    said=$(mktemp)
    timeout 60 "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$build/bin/zarnet_open_sound_devices.exe" >"$said" 2>&1 </dev/null
    cat "$said"; rm -f "$said"
fi

cd "$build"
ctest --output-on-failure --timeout 300 -j "${ZARNET_TEST_JOBS:-$(nproc)}" "$@" && exit 0
# The failed tests run once more, one at a time. A test that fails again fails the session; the
# first pass's failures are listed at the end either way, so that a flaky test stays in sight.
# The outside-files suite (label corpus) is never run again: a file that crashes, hangs or peaks
# only sometimes must fail the session the first time it does.
failed_list=Testing/Temporary/LastTestsFailed.log
first_pass=$(sed 's/^[0-9]*://' "$failed_list" 2>/dev/null)
corpus_tests=$(ctest -N -L corpus | sed -n 's/^ *Test *#[0-9]*: //p')
corpus_failed=$(grep -xF -f <(printf '%s\n' "$corpus_tests") <<<"$first_pass" || true)
rc=0
if grep -qvxF -f <(printf '%s\n' "$corpus_tests") <<<"$first_pass"; then
    echo "== the failed tests once more, one at a time (the corpus's excepted)"
    ctest --output-on-failure --timeout 300 --rerun-failed -LE corpus "$@"
    rc=$?
fi
# ctest rewrites the list whenever tests fail; after a clean rerun it names nothing still failing.
still_failing=""
[ $rc -ne 0 ] && still_failing=$(sed 's/^[0-9]*://' "$failed_list" 2>/dev/null)
echo
echo "== tests that failed in the first pass:"
while IFS= read -r name; do
    [ -z "$name" ] && continue
    if grep -qxF -- "$name" <<<"$corpus_failed"; then
        echo "  $name: failed (the outside-files suite is not run again)"
    elif [ $rc -ne 0 ] && grep -qxF -- "$name" <<<"$still_failing"; then
        echo "  $name: failed again on the rerun"
    else
        echo "  $name: passed on the rerun (flaky: failed in the first pass)"
    fi
done <<<"$first_pass"
[ -n "$corpus_failed" ] && exit 1
exit $rc
