#!/usr/bin/env bash
# The fuzz targets in continuous integration: builds them (tests/fuzz, for the host, under
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer) and runs each for the fixed number
# of executions of tests/fuzz/targets.tsv from the committed seeds with one random seed, so that
# every run makes the same inputs. Fails on any sanitizer report, crash, leak, time-out or memory
# above a bound, printing the reproducer's path. Two targets run at a time.
#   tools/fuzz-ci.sh [target]
# Environment: ZARNET_FUZZ_JOBS (targets at a time, 2), ZARNET_FUZZ_CPUS (taskset's CPU list for
# the runs), ZARNET_FUZZ_KNOWN=1 (also run the reproducers of tests/fuzz/known/, faults being
# mended elsewhere, which fail until those mends are in).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/fuzz-common.sh"

only=${1:-}
mkdir -p "$fuzz_build"
fuzz_build_targets

runs_dir=$fuzz_build/ci
rm -rf "$runs_dir"
mkdir -p "$runs_dir"
pin=()
[ -n "${ZARNET_FUZZ_CPUS:-}" ] && pin=(taskset -c "$ZARNET_FUZZ_CPUS")

# run_one <target>: one line "<target> <rc> <executions> <cov> <ft> <seconds>" on stdout.
run_one() {
    local t=$1 log=$runs_dir/$1.log work=$runs_dir/$1 started rc=0 seeds=()
    mkdir -p "$work/new" "$work/findings"
    seeds=("$fuzz_src/seeds/$t")
    [ "${ZARNET_FUZZ_KNOWN:-0}" = 1 ] && [ -d "$fuzz_src/known/$t" ] && seeds+=("$fuzz_src/known/$t")
    started=$(date +%s.%N)
    (cd "$work" && ASAN_OPTIONS=$(fuzz_asan_options "$t") "${pin[@]}" "$fuzz_build/fuzz_$t" $(fuzz_limits "$t") -seed=1 -runs="$(fuzz_field "$t" runs)" \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/new" "${seeds[@]}") >"$log" 2>&1 || rc=$?
    local execs cov
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(fuzz_coverage "$log")
    printf '%s %s %s %s %s\n' "$t" "$rc" "${execs:-0}" "${cov:-0 0}" \
        "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
}
export -f run_one fuzz_asan_options fuzz_field fuzz_limits fuzz_coverage
export fuzz_build fuzz_src fuzz_table runs_dir
export pin_list="${ZARNET_FUZZ_CPUS:-}"

started=$(date +%s)
results=$runs_dir/results.txt
fuzz_targets "$only" | xargs -P "${ZARNET_FUZZ_JOBS:-2}" -I{} bash -c \
    'pin=(); [ -n "$pin_list" ] && pin=(taskset -c "$pin_list"); run_one "$1"' _ {} >"$results" 2>>"$runs_dir/shell.log"

failed=0
printf '%-18s %10s %7s %7s %8s  %s\n' target executions cov ft seconds verdict
while read -r t rc execs cov ft secs; do
    verdict=ok
    if [ "$rc" != 0 ]; then
        failed=$((failed + 1))
        reason=$(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|ERROR: libFuzzer: [a-z-]+|runtime error: .*|fuzz target: .*|SUMMARY: [A-Za-z]+: .*' \
            "$runs_dir/$t.log" | head -n 1)
        reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$runs_dir/$t.log" | tail -n 1)
        verdict="FAILED ($rc): ${reason:-see the log} - reproducer: ${reproducer:-none} - log: $runs_dir/$t.log"
    fi
    printf '%-18s %10s %7s %7s %8s  %s\n' "$t" "$execs" "$cov" "$ft" "$secs" "$verdict"
done < <(sort "$results")
awk '{ e += $3; s += $6 } END { printf "%-18s %10d %7s %7s %8.1f  (target-seconds)\n", "in all", e, "", "", s }' "$results"
printf 'fuzz: %d target(s) in %d s, %d failed\n' "$(wc -l <"$results")" "$(( $(date +%s) - started ))" "$failed"
[ "$failed" -eq 0 ]
