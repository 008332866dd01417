#!/usr/bin/env bash
# Sets everything up (tools/setup.sh), then runs the tests of the x86_64 build under Wine on a
# private Xvfb display. The i686 target is built (as far as it ships) but never run: this kernel
# cannot execute it. Ends with the time of each phase and the ten slowest tests.
#   tools/run-tests.sh [ctest arguments...]     e.g. -L logic, -R Smoke
# Then the fuzz targets (tools/fuzz-ci.sh) run; ZARNET_SKIP_FUZZ=1 leaves them out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" all
started=$(date +%s)
rc=0
"$top/tools/test-session.sh" "$top/build/x86_64" "$@" | tee "$top/build/test-session.log" || rc=$?
printf '%s %s\n' "$(( $(date +%s) - started ))" "tests" >> "$top/build/phase-times.txt"
# The readers' fuzz targets, natively under the sanitizers: a fixed, seeded run of each
# (ZARNET_SKIP_FUZZ=1 leaves them out).
if [ "${ZARNET_SKIP_FUZZ:-0}" != 1 ]; then
    fuzz_started=$(date +%s)
    echo "== fuzz targets"
    "$top/tools/fuzz-ci.sh" || rc=$?
    printf '%s %s\n' "$(( $(date +%s) - fuzz_started ))" "fuzz targets (build and runs)" >> "$top/build/phase-times.txt"
fi
# The outside-files suite's comparisons are part of the tests phase: shown, not added again.
for spent in $(find "$top/build/x86_64/artifacts/corpus" -name '*.time' -newermt "@$started" 2>/dev/null | sort); do
    printf '%s %s\n' "$(cat "$spent")" "(within the tests) corpus comparison: $(basename "$spent" .time)" \
        >> "$top/build/phase-times.txt"
done
echo
echo "== phase times ($(nproc) cores)"
awk '{ s = $1; $1 = ""; printf "  %6d s  %s\n", s, substr($0, 2); if ($2 != "(within") total += s } END { printf "  %6d s  in all\n", total }' \
    "$top/build/phase-times.txt"
# The ten slowest tests of the first pass against their limits, kept in build/slowest-tests.txt.
echo
python3 "$top/tools/slowest-tests.py" "$top/build/x86_64" "$top/build/test-session.log" 10 \
    | tee "$top/build/slowest-tests.txt" || true
exit $rc
