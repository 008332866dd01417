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

for target in $targets; do
    step "dependencies for $target"
    # Its progress goes to stderr, the cache folder to stdout. (Not through "tee /dev/stderr":
    # that opens the log anew and truncates it when stderr is a file.)
    deps=$("$top/tools/build-deps.sh" "$target" | tail -n 1)
    echo "deps[$target]: $deps"
    build_targets=()
    if [ "$scope" = game ] || [ "$target" = i686 ]; then
        build_targets=(--target Hollowpane zarnet_runtime_dlls)
    fi
    step "build for $target${build_targets:+ (the game only)}"
    build="$top/build/$target"
    cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$target.cmake" \
        -DZARNET_DEPS_DIR="$deps" -DZARNET_SHADERC="$shaderc" >/dev/null
    cmake --build "$build" "${build_targets[@]}"
done
step ""
printf '== set up in %s s\n' "$(( $(date +%s) - started ))"
