#!/usr/bin/env bash
# Runs the tests of a build N times in a row under an added CPU load (one busy loop per core),
# to bring out what fails only on a loaded machine. Each run is a whole test session
# (tools/test-session.sh); its output goes to <build>/stress/run-<i>.log. Ends with, per run,
# its result and the tests that failed in its first pass; exits 1 when any run had one.
#   tools/stress-tests.sh [-n RUNS] [-l LOOPS] <build folder> [ctest arguments...]
#   e.g. tools/stress-tests.sh -n 3 build/x86_64            the whole suite three times
#        tools/stress-tests.sh -n 5 build/x86_64 -L logic    the logic tests five times
# RUNS defaults to 3, LOOPS (busy loops) to the number of cores.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=3
loops=$(nproc)
while getopts n:l: opt; do
    case "$opt" in
        n) runs=$OPTARG ;;
        l) loops=$OPTARG ;;
        *) echo "usage: $0 [-n RUNS] [-l LOOPS] <build folder> [ctest arguments...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n RUNS] [-l LOOPS] <build folder> [ctest arguments...]" >&2; exit 2; }
build=$(realpath "$1"); shift
mkdir -p "$build/stress"

busy=()
stop_load() { [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null; busy=(); }
trap stop_load EXIT
for _ in $(seq "$loops"); do
    ( while :; do :; done ) &
    busy+=($!)
done
echo "== $loops busy loops started; $runs runs of the tests of $build"

summary=()
bad=0
for i in $(seq "$runs"); do
    log="$build/stress/run-$i.log"
    started=$(date +%s)
    "$here/test-session.sh" "$build" "$@" > "$log" 2>&1
    rc=$?
    secs=$(( $(date +%s) - started ))
    # The session lists the first pass's failures after "== tests that failed in the first pass:".
    firsts=$(sed -n '/^== tests that failed in the first pass:/,$p' "$log" | grep '^  ' | sed 's/^  //')
    counts=$(grep -E '^[0-9]+% tests passed' "$log" | head -n 1)
    line="run $i: rc $rc, $secs s; ${counts:-no ctest summary}"
    summary+=("$line")
    echo "$line"
    if [ -n "$firsts" ]; then
        bad=1
        while IFS= read -r t; do summary+=("    first pass: $t"); echo "    first pass: $t"; done <<<"$firsts"
    fi
    [ $rc -ne 0 ] && bad=1
done
stop_load
echo
echo "== stress summary ($loops busy loops, $(nproc) cores)"
printf '%s\n' "${summary[@]}"
exit $bad
