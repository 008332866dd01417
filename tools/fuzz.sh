#!/usr/bin/env bash
# A longer local run of the fuzz targets (tests/fuzz): every target, or the one named, for the
# given seconds each, from the committed seeds, the outside-files suite's made files (when the
# set-up made them) and what earlier runs kept. Findings are kept as reproducers.
#   tools/fuzz.sh [seconds] [target]          (defaults: 60 s, every target)
# Kept in build/fuzz/long/<target>/: corpus/ (the inputs that reached new code, reused by the
# next run), findings/ (crash-*, leak-*, timeout-*, oom-* reproducers, each minimised to
# findings/min/), <target>.log. Environment: ZARNET_FUZZ_JOBS (targets at a time: half the cores),
# ZARNET_FUZZ_CPUS (taskset's CPU list), ZARNET_FUZZ_KNOWN=1 (seed with tests/fuzz/known/ too).
# A reproducer runs alone with: build/fuzz/fuzz_<target> <file>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/fuzz-common.sh"

seconds=${1:-60}
only=${2:-}
case "$seconds" in *[!0-9]* | "") echo "usage: $0 [seconds] [target]" >&2; exit 2 ;; esac
[ -z "$only" ] || [ -n "$(fuzz_targets "$only")" ] || { echo "fuzz: no target $only" >&2; exit 2; }
mkdir -p "$fuzz_build"
fuzz_build_targets

# The made files of the outside-files suite, by the kinds the targets read (files up to 1 MiB).
made_kind() {
    case "$1" in
        image* | gif_structure) echo pictures ;;
        sound*) echo sounds ;;
        zip) echo archives ;;
        obj) echo models ;;
    esac
}
made_seeds() {
    local t=$1 kind folder out=$fuzz_build/long/$1/made
    kind=$(made_kind "$t")
    [ -n "$kind" ] || return 0
    folder=$("$top/tools/make-corpus.sh" "$kind" 2>/dev/null | tail -n 1) || return 0
    [ -d "$folder/files" ] || return 0
    rm -rf "$out"
    mkdir -p "$out"
    find "$folder/files" -type f -size -1025k -exec cp -t "$out" {} + 2>/dev/null || true
    echo "$out"
}

jobs=${ZARNET_FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
pin=()
[ -n "${ZARNET_FUZZ_CPUS:-}" ] && pin=(taskset -c "$ZARNET_FUZZ_CPUS")

long_one() {
    local t=$1 dir=$fuzz_build/long/$1 seeds made rc=0
    mkdir -p "$dir/corpus" "$dir/findings/min"
    seeds=("$fuzz_src/seeds/$t")
    [ "${ZARNET_FUZZ_KNOWN:-0}" = 1 ] && [ -d "$fuzz_src/known/$t" ] && seeds+=("$fuzz_src/known/$t")
    made=$(made_seeds "$t")
    [ -n "$made" ] && seeds+=("$made")
    # One worker that goes on after a finding (fork mode), so that a run lists every fault it meets.
    (cd "$dir" && ASAN_OPTIONS=$(fuzz_asan_options "$t") "${pin[@]}" "$fuzz_build/fuzz_$t" $(fuzz_limits "$t") -max_total_time="$seconds" -fork=1 \
        -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/" "$dir/corpus" "${seeds[@]}") >"$dir/$t.log" 2>&1 || rc=$?
    local f n=0
    for f in "$dir"/findings/crash-* "$dir"/findings/leak-* "$dir"/findings/timeout-* "$dir"/findings/oom-*; do
        [ -f "$f" ] || continue
        n=$((n + 1))
        [ -f "$dir/findings/min/$(basename "$f")" ] && continue
        (cd "$dir" && "$fuzz_build/fuzz_$t" $(fuzz_limits "$t") -minimize_crash=1 -runs=2000 \
            -exact_artifact_path="$dir/findings/min/$(basename "$f")" "$f") >/dev/null 2>&1 || true
    done
    local execs
    execs=$(grep -oE '^#[0-9]+' "$dir/$t.log" | tail -n 1 | tr -d '#')
    printf '%-18s %10s executions, cov/ft %s, %s findings\n' "$t" "${execs:-0}" "$(fuzz_coverage "$dir/$t.log")" "$n"
}
export -f long_one fuzz_asan_options made_seeds made_kind fuzz_field fuzz_limits fuzz_coverage
export fuzz_build fuzz_src fuzz_table top seconds
export pin_list="${ZARNET_FUZZ_CPUS:-}"

fuzz_targets "$only" | xargs -P "$jobs" -I{} bash -c \
    'pin=(); [ -n "$pin_list" ] && pin=(taskset -c "$pin_list"); long_one "$1"' _ {}
echo "fuzz: findings in $fuzz_build/long/<target>/findings/ (minimised in findings/min/)"
