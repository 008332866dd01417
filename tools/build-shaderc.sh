#!/usr/bin/env bash
# Builds the project's HLSL -> DXBC compiler, zarnet-shaderc.exe (vkd3d-shader from
# Debian's wine source, cross-compiled with mingw-w64, run under wine64), into the
# dependency cache, and prints the exe's full path as the last line on stdout.
#
#   tools/build-shaderc.sh            -> .../shaderc-<hash>/zarnet-shaderc.exe
#
# The cache folder is ${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}/shaderc-<hash>, where
# <hash> covers this script and everything under tools/shaderc/; a finished folder
# (with its .complete marker) is reused as it is. The downloaded wine source is kept in
# <cache>/src/wine/ and reused. Needs: apt deb-src for trixie (tools/install-packages.sh
# sets it up), x86_64-w64-mingw32-gcc-posix, make, bison, flex, patch, xz.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools="$repo/tools"
cache="${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}"
src_dir="$cache/src/wine"
started=$SECONDS

say() { printf 'zarnet-shaderc: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# Hash over the recipe: this script and every file under tools/shaderc/, by path and content.
hash=$(
    cd "$tools"
    find build-shaderc.sh shaderc -type f -print0 | LC_ALL=C sort -z |
        while IFS= read -r -d '' f; do
            printf '%s\n' "$f"
            sha256sum < "$f"
        done | sha256sum | cut -c1-12
)
dest="$cache/shaderc-$hash"
exe="$dest/zarnet-shaderc.exe"

if [ -f "$dest/.complete" ] && [ -f "$exe" ]; then
    say "reusing cached build shaderc-$hash ($((SECONDS - started)) s)"
    printf '%s\n' "$exe"
    exit 0
fi

for tool in x86_64-w64-mingw32-gcc-posix make bison flex patch xz; do
    command -v "$tool" >/dev/null || die "$tool not found (run tools/install-packages.sh)"
done

# The wine source package, every file of it verified against its .dsc (tools/source-package.sh);
# the orig tarballs' signatures, which nothing reads, may be missing on the mirror.
# (as root, apt would warn that its _apt user cannot write here: let it download as root.)
. "$tools/source-package.sh"
mkdir -p "$cache/src"
source_fetch "$src_dir" wine/trixie "$cache/src/.dl-wine.log" -- -o APT::Sandbox::User=root ||
    die "could not download the wine source (apt-get source wine/trixie);" \
        "is deb-src for trixie configured? (tools/install-packages.sh)"
tarball=$(source_file "$src_dir" orig) || die "the wine source package has no orig tarball"

mkdir -p "$cache"
work=$(mktemp -d "$cache/.shaderc-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Only the vkd3d tree and the two wine headers it includes.
tar -xJf "$tarball" -C "$work" --wildcards --no-wildcards-match-slash \
    '*/libs/vkd3d' '*/include/wine/list.h' '*/include/wine/rbtree.h' \
    || die "unpacking $(basename "$tarball") failed"
wine_root=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
vkd3d="$wine_root/libs/vkd3d"
[ -f "$vkd3d/libs/vkd3d-shader/hlsl.y" ] || die "no libs/vkd3d in $(basename "$tarball")"

patches=()
for p in "$tools"/shaderc/patches/*.patch; do
    [ -f "$p" ] || continue
    patch -p1 -s -d "$wine_root" < "$p" || die "patch $(basename "$p") does not apply"
    patches+=("$(basename "$p")")
done

log="$work/build.log"
if ! make -f "$tools/shaderc/Makefile" VKD3D_SRC="$vkd3d" WINE_INCLUDE="$wine_root/include" \
        BUILD_DIR="$work/build" -j"$(nproc)" > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "build failed (log above)"
fi

version=$(sed -n 's/^#define PACKAGE_VERSION "\(.*\)"$/\1/p' "$vkd3d/config.h")
[ -n "$version" ] || die "no PACKAGE_VERSION in libs/vkd3d/config.h"

stage="$work/shaderc-$hash"
mkdir "$stage"
cp "$work/build/zarnet-shaderc.exe" "$stage/"
cp "$vkd3d/COPYING" "$stage/LICENSE-vkd3d.txt"
cp "$vkd3d/AUTHORS" "$stage/AUTHORS-vkd3d.txt"
{
    printf 'vkd3d %s\n' "$version"
    printf 'source: %s\n' "$(basename "$tarball")"
    printf 'patches: %s\n' "${patches[*]:-none}"
} > "$stage/version.txt"
touch "$stage/.complete"

# A folder without its marker is a leftover of an interrupted run.
if [ -d "$dest" ] && [ ! -f "$dest/.complete" ]; then
    rm -rf "$dest"
fi
if ! mv -T "$stage" "$dest" 2>/dev/null; then
    [ -f "$dest/.complete" ] || die "cannot install into $dest"
fi

say "built vkd3d $version into shaderc-$hash in $((SECONDS - started)) s"
printf '%s\n' "$exe"
