#!/usr/bin/env bash
# Builds, for the host and with the fuzz targets' instrumentation (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer's coverage), the libraries to which the engine hands
# outside bytes directly: zlib, libtiff and OpenJPEG, and miniz and tinyobjloader's header, from
# exactly the sources of the Windows build: the revisions tools/build-deps.sh resolves (apt's
# Sources index, tools/deps/sources.txt), its verified copies in <root>/src/<package>_<version>/,
# Debian's patch series and our fixes of tools/deps/fixes/<package>/. The other libraries of the
# fuzz targets are Debian's own packages (tools/install-packages.sh).
#
#   tools/build-fuzz-deps.sh
#
# The last line on stdout is the folder, <root>/fuzz-<hash of this script, tools/build-deps.sh,
# the patch tool, the fixes of these packages and the revisions resolved>; progress goes to
# stderr. Built in <folder>.tmp and renamed when complete. The folder holds include/, lib/,
# versions.txt ("name version") and sources.txt ("name package version suite [revision whose
# security fixes it carries]", as the Windows build's).
{
set -euo pipefail
shopt -s inherit_errexit

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps_dir=$tools_dir/deps
root=${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}
jobs=${ZARNET_JOBS:-$(nproc)}

say() { printf 'fuzz-deps: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

for tool in clang clang++ cmake ninja tar patch flock apt-get dpkg; do
    command -v "$tool" >/dev/null || die "missing tool $tool (run tools/install-packages.sh)"
done

. "$tools_dir/source-package.sh"
. "$deps_dir/debian-patches.sh"

packages=(zlib tiff openjpeg2 assimp tinyobjloader)

# The Windows build's own code for which revision of a package is built and from where (checked
# against what Debian 12 has published; fills suite_of, version_of, fixes_of, src_of, resolved and
# $index), for fetching its verified copy (fetch) and for unpacking it with Debian's patch series
# and our fixes (unpack): read from tools/build-deps.sh, not copied, so that both builds always
# take the same sources (the Windows cache key hashes build-deps.sh and tools/deps/ alone, so the
# code stays there; this folder's hash covers build-deps.sh as well).
missing_upstream=()
windows_piece() {
    local piece want
    piece=$(sed -n "/$1/,/^}/p" "$tools_dir/build-deps.sh")
    for want in "${@:2}"; do
        [[ $piece == *"$want"* ]] ||
            die "tools/build-deps.sh no longer has the piece this script takes ($1 ... $want): update both"
    done
    printf '%s\n' "$piece"
}
eval "$(windows_piece '^declare -A suite_of=' 'source_index "${packages[@]}"' 'resolved+=(' 'fetch() {' \
    'source_dsc_is "$dir"')"
eval "$(windows_piece '^unpack() {' 'debian_patches "$dir"' '"$deps_dir/fixes/$pkg"/*.patch')"
for p in "${packages[@]}"; do
    [ -n "${version_of[$p]:-}" ] && [ -n "${src_of[$p]:-}" ] || die "$p: tools/build-deps.sh resolved no revision"
done

hash=$(
    cd "$tools_dir"
    sha256sum build-fuzz-deps.sh build-deps.sh deps/debian-patches.sh
    for p in "${packages[@]}"; do
        if [ -d "deps/fixes/$p" ]; then find "deps/fixes/$p" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum; fi
    done
    printf '%s\n' "${resolved[@]}"
)
hash=$(printf '%s\n' "$hash" | sha256sum | cut -c1-12)
out=$root/fuzz-$hash
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi
mkdir -p "$root/src"
exec 8>"$root/.fuzz.lock"
flock 8
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi

started=$SECONDS
prefix=$out.tmp
work=$root/build/fuzz-$hash
rm -rf "$prefix" "$work"
mkdir -p "$prefix"/{include,lib} "$work/src" "$work/logs"
: >"$prefix/versions.txt"
: >"$prefix/sources.txt"
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS PKG_CONFIG_PATH
export LC_ALL=C

(
    flock 9
    for p in "${packages[@]}"; do fetch "$p"; done
) 9>"$root/src/.lock"

# unpack_quiet <package> [members...]: the tree in $work/src/<package>, the patches applied
# told in the log.
unpack_quiet() {
    unpack "$@" 2>>"$work/logs/patches.log"
}

# record <name> <package>: the library's lines of versions.txt and sources.txt.
record() {
    echo "$1 ${version_of[$2]}" >>"$prefix/versions.txt"
    echo "$1 $2 ${version_of[$2]} ${suite_of[$2]:-bookworm}${fixes_of[$2]:+ ${fixes_of[$2]}}" >>"$prefix/sources.txt"
}

# Unaligned loads are how zlib's, miniz's and libtiff's x86 code reads words, and a null buffer
# plus a zero length how miniz marks an empty output, on purpose: those two checks stay for the
# engine's own code only.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags+=" -fno-sanitize=alignment,pointer-overflow -fsanitize=fuzzer-no-link"
link_flags="-fsanitize=address,undefined"

cmake_lib() {
    local src=$1 bld=$work/$2
    shift 2
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=None \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$work/logs/$(basename "$bld").log" 2>&1
    cmake --build "$bld" -j "$jobs" >>"$work/logs/$(basename "$bld").log" 2>&1
    cmake --install "$bld" >>"$work/logs/$(basename "$bld").log" 2>&1
}

# step <name> <function>: the recipe runs as a job of its own, so that its first failing command
# (a check among them) ends it; called as the left side of || its errors would pass unnoticed.
step() {
    local t=$SECONDS name=$1
    shift
    "$@" &
    wait $! || die "$name failed (logs in $work/logs)"
    say "$name ... $((SECONDS - t)) s"
}

build_zlib() {
    local s f objs=()
    s=$(unpack_quiet zlib)
    mkdir -p "$work/zlib"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        clang $flags -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN -c "$s/$f.c" -o "$work/zlib/$f.o" &
        objs+=("$work/zlib/$f.o")
    done
    wait
    ar crs "$prefix/lib/libz.a" "${objs[@]}"
    cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
    record zlib zlib
}

build_libtiff() {
    local s
    s=$(unpack_quiet tiff)
    # The codecs of the Windows build: Deflate through the zlib above, JPEG through Debian's
    # libjpeg-turbo, ZSTD through Debian's libzstd.
    cmake_lib "$s" tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
        -Dtiff-deprecated=OFF -Dzlib=ON -Dlibdeflate=OFF -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=OFF \
        -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=ON -Dwebp=OFF -Dcxx=OFF \
        -Dtiff-opengl=OFF -Dsphinx=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
    grep -q '^#define JPEG_SUPPORT 1' "$work/tiff/libtiff/tiffconf.h"
    grep -q '^#define ZSTD_SUPPORT 1' "$work/tiff/libtiff/tif_config.h"
    record libtiff tiff
}

build_openjpeg() {
    local s
    s=$(unpack_quiet openjpeg2)
    cmake_lib "$s" openjpeg -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_JPIP=OFF -DBUILD_DOC=OFF \
        -DBUILD_PKGCONFIG_FILES=OFF
    local h
    h=$(ls "$prefix"/include/openjpeg-*/openjpeg.h)
    sed -i '0,/^#ifndef OPENJPEG_H/s//#ifndef OPJ_STATIC\n#define OPJ_STATIC\n#endif\n&/' "$h"
    record openjpeg openjpeg2
}

# miniz as the Windows build takes it (tools/build-deps.sh): the implementation from assimp's
# contrib/zip, a header of its declarations without the zlib-compatible names.
build_miniz() {
    local s m
    s=$(unpack_quiet assimp contrib/zip)
    m=$s/contrib/zip/src/miniz.h
    mkdir -p "$work/miniz" "$prefix/include/miniz"
    printf '#include "%s"\n' "$m" >"$work/miniz/miniz.c"
    clang $flags -c "$work/miniz/miniz.c" -o "$work/miniz/miniz.o"
    ar crs "$prefix/lib/libminiz.a" "$work/miniz/miniz.o"
    {
        echo "#ifndef MINIZ_NO_ZLIB_COMPATIBLE_NAMES"
        echo "#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES"
        echo "#endif"
        sed '/^#endif \/\/ MINIZ_HEADER_INCLUDED/q' "$m"
    } >"$prefix/include/miniz/miniz.h"
    record miniz assimp
}

build_tinyobjloader() {
    local s
    s=$(unpack_quiet tinyobjloader)
    cp "$s/tiny_obj_loader.h" "$prefix/include/"
    mkdir -p "$work/tinyobjloader"
    clang++ $flags -std=c++17 -c "$s/tiny_obj_loader.cc" -o "$work/tinyobjloader/tiny_obj_loader.o"
    ar crs "$prefix/lib/libtinyobjloader.a" "$work/tinyobjloader/tiny_obj_loader.o"
    record tinyobjloader tinyobjloader
}

step zlib build_zlib
step libtiff build_libtiff
step openjpeg build_openjpeg
step miniz build_miniz
step tinyobjloader build_tinyobjloader

touch "$prefix/.complete"
rm -rf "$out"
mv "$prefix" "$out"
rm -rf "$work"
say "ready in $((SECONDS - started)) s: $out"
echo "$out"
exit 0
}
