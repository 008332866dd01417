# Shared by tools/fuzz-ci.sh and tools/fuzz.sh (sourced): builds the fuzz targets of tests/fuzz
# for the host and sets the sanitizers' options. Needs $top.

fuzz_src=$top/tests/fuzz
fuzz_build=${ZARNET_FUZZ_BUILD:-$top/build/fuzz}
fuzz_table=$fuzz_src/targets.tsv

# The instrumented libraries (cached by their recipe), then the targets.
fuzz_build_targets() {
    local deps
    deps=$("$top/tools/build-fuzz-deps.sh" | tail -n 1)
    cmake -S "$fuzz_src" -B "$fuzz_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DZARNET_FUZZ_DEPS="$deps" >/dev/null
    cmake --build "$fuzz_build" -j "${ZARNET_JOBS:-$(nproc)}" >"$fuzz_build/build.log" 2>&1 ||
        { tail -n 40 "$fuzz_build/build.log" >&2; echo "fuzz: the targets did not build" >&2; return 1; }
}

# The target names, in the table's order; one name when $1 names a target of it.
fuzz_targets() {
    awk -v only="${1:-}" '!/^#/ && NF && (only == "" || $1 == only) { print $1 }' "$fuzz_table"
}

# The table's field of a target: max_len rss malloc timeout runs.
fuzz_field() {
    awk -v t="$1" -v f="$2" '!/^#/ && $1 == t {
        if (f == "max_len") print $2; else if (f == "rss") print $3; else if (f == "malloc") print $4;
        else if (f == "timeout") print $5; else if (f == "runs") print $6 }' "$fuzz_table"
}

# Every sanitizer report ends the run; leaks count; third-party leaks of lsan.supp do not.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=64:detect_stack_use_after_return=0:handle_abort=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$fuzz_src/lsan.supp:print_suppressions=0}

# The sanitizers' options of a target. Those that hand their bytes to Debian's libvorbisfile and
# libopusfile (built without frame pointers) take the slow unwinder on allocations, so that the
# leaks those libraries lose inside themselves are told by their whole stacks (lsan.supp).
fuzz_asan_options() {
    case "$1" in
        sound | sound_ogg_vorbis | sound_opus) echo "$ASAN_OPTIONS:fast_unwind_on_malloc=0" ;;
        *) echo "$ASAN_OPTIONS" ;;
    esac
}

# The limits of a target as libFuzzer's options.
fuzz_limits() {
    printf '%s\n' "-max_len=$(fuzz_field "$1" max_len)" "-rss_limit_mb=$(fuzz_field "$1" rss)" \
        "-malloc_limit_mb=$(fuzz_field "$1" malloc)" "-timeout=$(fuzz_field "$1" timeout)"
}

# The last coverage figures of a libFuzzer log: "cov ft".
fuzz_coverage() {
    grep -o 'cov: [0-9]* ft: [0-9]*' "$1" | tail -n 1 | awk '{ print $2, $4 }'
}
