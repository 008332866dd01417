#!/usr/bin/env bash
# Sets a Debian 12 machine up for the project and builds it:
# packages, the dependency cache, the shader compiler, then both targets.
#   tools/setup.sh [x86_64|i686|all]      (default: all)
# Builds land in build/<target>; the caches in ${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
targets=${1:-all}
[ "$targets" = all ] && targets="x86_64 i686"

step() { printf '== %s\n' "$*"; }
started=$(date +%s)

if [ "${ZARNET_SKIP_PACKAGES:-0}" != 1 ]; then
    step "Debian packages"
    "$top/tools/install-packages.sh"
fi

step "shader compiler"
shaderc=$("$top/tools/build-shaderc.sh" | tail -n 1)

for target in $targets; do
    step "dependencies for $target"
    deps=$("$top/tools/build-deps.sh" "$target" | tee /dev/stderr | tail -n 1)
    step "build for $target"
    build="$top/build/$target"
    cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$target.cmake" \
        -DZARNET_DEPS_DIR="$deps" -DZARNET_SHADERC="$shaderc" >/dev/null
    cmake --build "$build"
done
step "set up in $(( $(date +%s) - started )) s"
