#!/usr/bin/env bash
# Cross-builds SDL2 for 64-bit Windows from Debian 12's source package (libsdl2), for the
# benchmark's third program only (bench/sdl/): a static library with its Direct3D 11 renderer.
#
#   tools/build-sdl2.sh
#
# The last line on stdout is the install folder (include/, lib/); progress goes to stderr.
# The folder is <cache>/sdl2-x86_64-<hash of this script, the patch applier and the source
# revision>, built in <folder>.tmp and renamed when complete; the source package stays in
# <cache>/src/libsdl2_<version>/. Built with Debian's patch series.
#   ZARNET_DEPS_CACHE  cache root (default /var/cache/zarnet-deps)
#   ZARNET_JOBS        parallel compile jobs (default: nproc)
set -euo pipefail
root=${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}
jobs=${ZARNET_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
say() { printf 'sdl2: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# Every file of the source package verified against its .dsc, the .dsc against apt's Sources
# index (tools/source-package.sh); Debian's patch series applied whole (tools/deps/debian-patches.sh).
tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$tools_dir/source-package.sh"
. "$tools_dir/deps/debian-patches.sh"

# bookworm's newest revision, never older than one Debian 12 has published since.
index=$(mktemp)
trap 'rm -f "$index"' EXIT
source_index libsdl2 >"$index"
read -r version _ < <(grep ' source ' "$index" | source_newest /dev/stdin libsdl2 bookworm) ||
    die "apt's Sources index lists no libsdl2 in bookworm (is deb-src configured? tools/install-packages.sh)"
if read -r newest where < <(source_newest "$index" libsdl2 bookworm bookworm-updates bookworm-security) &&
    dpkg --compare-versions "$version" lt "$newest"; then
    die "libsdl2: the set-up would build $version, older than $newest ($where)"
fi
read -r dsc dsc_sum < <(awk -v v="$version" '$1 == "bookworm" && $3 == v && $4 == "source" { print $5, $6; exit }' "$index")

hash=$( (sha256sum <"${BASH_SOURCE[0]}"; sha256sum <"$tools_dir/deps/debian-patches.sh"; echo "$version") |
    sha256sum | cut -c1-12)
out=$root/sdl2-x86_64-$hash
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi
mkdir -p "$root/src"
exec 8>"$root/.sdl2.lock"
flock 8
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi

src=$root/src/libsdl2_${version#*:}
source_dsc_is "$src" "$dsc" "$dsc_sum" 2>/dev/null || rm -rf "$src"
source_fetch "$src" libsdl2/bookworm "$root/src/.dl-libsdl2.log" -- -o APT::Sandbox::User=root ||
    die "could not download the source package libsdl2/bookworm (is deb-src configured? tools/install-packages.sh)"
source_dsc_is "$src" "$dsc" "$dsc_sum" || die "libsdl2: the downloaded copy is not $version as apt's index lists it"
tarball=$(source_file "$src" orig) || die "libsdl2: no orig tarball"
debian=$(source_file "$src" debian) || die "libsdl2: no Debian tarball"

started=$SECONDS
work=$(mktemp -d "$root/.sdl2-build.XXXXXX")
trap 'rm -rf "$work" "$index"' EXIT
tar -xf "$tarball" -C "$work" --strip-components=1
tar -xf "$debian" -C "$work"
debian_patches "$work" libsdl2 "$(source_dsc "$src")" || die "libsdl2: the Debian patch series does not apply"
rm -rf "$out.tmp"
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$host-gcc-posix" -DCMAKE_CXX_COMPILER="$host-g++-posix" -DCMAKE_RC_COMPILER="$host-windres" \
    -DCMAKE_INSTALL_PREFIX="$out.tmp" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >"$work/configure.log" 2>&1 \
    || { tail -n 30 "$work/configure.log" >&2; die "configure failed"; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; die "build failed"; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; die "install failed"; }
sed -n 's/^Version: *//p' "$src"/*.dsc | head -n1 > "$out.tmp/version.txt"
touch "$out.tmp/.complete"
rm -rf "$out"
mv "$out.tmp" "$out"
say "built $(cat "$out/version.txt") in $((SECONDS - started)) s"
echo "$out"
