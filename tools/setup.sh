#!/usr/bin/env bash
# Sets a Debian 12 machine up for the project and builds it:
# packages, the shader compiler, the dependency cache, then the targets.
#   tools/setup.sh [x86_64|i686|all] [everything|game]      (defaults: all, everything)
# "everything" builds x86_64 whole (the engine, the game, the tests and benchmarks) and i686 only
# as far as it ships (the engine, the game and the libraries it loads): this kernel cannot run the
# 32-bit tests, so building them proves nothing the game's link does not. "game" builds only the
# game, for both.
# Builds land in build/<target>; the caches in ${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}.
# Each step's time goes to build/phase-times.txt ("<seconds> <step>"), printed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
targets=${1:-all}
[ "$targets" = all ] && targets="x86_64 i686"
scope=${2:-everything}
case "$scope" in
    everything | game) ;;
    *) echo "usage: $0 [x86_64|i686|all] [everything|game]" >&2; exit 2 ;;
esac

mkdir -p "$top/build"
times="$top/build/phase-times.txt"
: > "$times"
started=$(date +%s)
step_name=""
step_started=$started
step() {
    local now; now=$(date +%s)
    [ -n "$step_name" ] && printf '%s %s\n' "$(( now - step_started ))" "$step_name" >> "$times"
    step_name="$*"; step_started=$now
    [ -n "$step_name" ] && printf '== %s\n' "$step_name"
    return 0
}

if [ "${ZARNET_SKIP_PACKAGES:-0}" != 1 ]; then
    step "Debian packages"
    "$top/tools/install-packages.sh"
fi

step "shader compiler"
shaderc=$("$top/tools/build-shaderc.sh" | tail -n 1)

# With both targets, the i686 libraries build in the background from here on, beside the x86_64
# half: the dependency builds run many serial steps (configure scripts, one library after the
# other) that leave cores idle, and a cold set-up is dominated by them. Their progress goes to a
# log that is shown when the i686 step waits for them. (A cache already complete returns at once.)
early_pid=""
early_log="$top/build/deps-i686.log"
early_out="$top/build/deps-i686.out"
if [ "$targets" = "x86_64 i686" ]; then
    "$top/tools/build-deps.sh" i686 >"$early_out" 2>"$early_log" &
    early_pid=$!
    # A failed x86_64 half stops the background build too.
    trap '[ -n "$early_pid" ] && kill "$early_pid" 2>/dev/null; true' EXIT
fi

for target in $targets; do
    if [ "$target" = i686 ] && [ -n "$early_pid" ]; then
        step "dependencies for i686 (the wait for their build beside the x86_64 half)"
        early_rc=0
        wait "$early_pid" || early_rc=$?
        cat "$early_log" >&2
        [ $early_rc -eq 0 ] || { echo "setup: the i686 dependencies failed ($early_rc)" >&2; exit $early_rc; }
        deps=$(tail -n 1 "$early_out")
        early_pid=""
    else
        step "dependencies for $target"
        # Its progress goes to stderr, the cache folder to stdout. (Not through "tee /dev/stderr":
        # that opens the log anew and truncates it when stderr is a file.)
        deps=$("$top/tools/build-deps.sh" "$target" | tail -n 1)
    fi
    echo "deps[$target]: $deps"
    # The outside-files suite (tests/corpus/<kind>/make) is made once the x86_64 libraries are
    # there, each kind a timed step of its own, and handed to CMake; only x86_64 runs tests.
    corpus_args=()
    if [ "$target" = x86_64 ] && [ "$scope" = everything ]; then
        for generator in "$top"/tests/corpus/*/make; do
            # A generator that lost its run bit would drop its kind from the tests unseen.
            [ -x "$generator" ] || { echo "setup: $generator is not executable" >&2; exit 1; }
            kind=$(basename "$(dirname "$generator")")
            step "test corpus: $kind"
            folder=$("$top/tools/make-corpus.sh" "$kind" | tail -n 1)
            corpus_args+=("-DZARNET_CORPUS_${kind^^}_DIR=$folder")
        done
    fi
    build_targets=()
    if [ "$scope" = game ] || [ "$target" = i686 ]; then
        build_targets=(--target Hollowpane zarnet_runtime_dlls)
    fi
    step "build for $target${build_targets:+ (the game only)}"
    build="$top/build/$target"
    cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$target.cmake" \
        -DZARNET_DEPS_DIR="$deps" -DZARNET_SHADERC="$shaderc" "${corpus_args[@]}" >/dev/null
    cmake --build "$build" "${build_targets[@]}"
done
step ""
printf '== set up in %s s\n' "$(( $(date +%s) - started ))"
