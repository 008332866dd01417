#!/usr/bin/env bash
# Cross-builds the engine's third-party libraries for Windows from Debian 12
# (bookworm) source packages, into a cache folder outside the checkout.
#
#   tools/build-deps.sh x86_64|i686
#
# The last line on stdout is the cache folder; progress goes to stderr. The
# folder holds include/, lib/ (static libraries), lib/cmake/, dll/ (the three
# libraries the engine loads at run time), versions.txt ("name version
# licence", the licence being the rest of the line), sources.txt ("name package
# version suite [revision whose security fixes it carries]", tools/deps/sources.txt)
# and licenses/<name>.txt.
#
# Environment:
#   ZARNET_DEPS_CACHE  cache root (default /var/cache/zarnet-deps)
#   ZARNET_JOBS        parallel compile jobs (default: nproc)
#   ZARNET_DEPS_KEEP_BUILD=1  keep the build folder (<root>/build/...) after
#                      success; after a failure it is always kept
#
# A folder is named <target>-<hash of this script, tools/deps/ and the source
# revisions built (apt's Sources index, tools/deps/sources.txt)>, is built in
# <folder>.tmp and renamed when complete, so a changed recipe rebuilds and an
# interrupted build is never reused. Downloaded sources stay in
# <root>/src/<package>_<version>/; they
# are verified by tools/source-package.sh, which is not part of the hash (it
# decides which downloads are used, not how anything is built).
# Builds of one target are serialised by a lock; the two targets can be built
# at the same time (in separate processes).

# The whole script is one block, read before it runs: editing the file during
# a build cannot change the build.
{
set -euo pipefail
shopt -s inherit_errexit

usage() { echo "usage: $0 x86_64|i686" >&2; exit 2; }
[ $# -eq 1 ] || usage
target=$1
case "$target" in
    x86_64 | i686) ;;
    *) usage ;;
esac
host=$target-w64-mingw32

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps_dir=$tools_dir/deps
root=${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}
jobs=${ZARNET_JOBS:-$(nproc)}
case "$root" in
    *[[:space:]]*) echo "build-deps: the cache root must not contain spaces: $root" >&2; exit 2 ;;
esac

say() { printf 'deps[%s]: %s\n' "$target" "$*" >&2; }
die() { say "error: $*"; exit 1; }

recipe_hash() {
    (
        cd "$tools_dir"
        sha256sum build-deps.sh
        if [ -d deps ]; then find deps -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum; fi
    ) | sha256sum | cut -c1-12
}


# ---------------------------------------------------------------- sources

# Source packages, in build order: <package>.
packages=(zlib libpng1.6 libjpeg-turbo openjpeg2 libwebp tiff libogg libvorbis opus opusfile
    libsoxr fmtlib tinyobjloader googletest opencv assimp zbar mpg123 soundtouch qrencode)
# libtiff's ZSTD compression, and the colour engine that takes JPEG 2000 ICC profiles to sRGB.
packages+=(libzstd lcms2)

# Every file of a source package is verified against its .dsc by name before it is used
# (tools/source-package.sh). A few listed files are missing on the mirror: the orig tarballs'
# signatures, which nothing reads, and the Debian tarballs named here (those packages are built
# without Debian's patches).
. "$tools_dir/source-package.sh"
missing_upstream=()
. "$deps_dir/debian-patches.sh"

# Which revision of each package is built, from where (tools/deps/sources.txt), checked against
# what Debian 12 has published; the revisions are part of the folder's name.
declare -A suite_of=() pinned=() fixes_of=() version_of=() src_of=()
while read -r p s v f; do
    case "$p" in '' | '#'*) continue ;; esac
    suite_of[$p]=$s pinned[$p]=$v fixes_of[$p]=${f:-}
done <"$deps_dir/sources.txt"
index=$(mktemp)
trap 'rm -f "$index"' EXIT
source_index "${packages[@]}" >"$index"
resolved=()
for p in "${packages[@]}"; do
    s=${suite_of[$p]:-bookworm}
    read -r v _ < <(grep ' source ' "$index" | source_newest /dev/stdin "$p" "$s") ||
        die "$p: apt's Sources index lists no $p in $s (run tools/install-packages.sh)"
    [ -z "${pinned[$p]:-}" ] || [ "$v" = "${pinned[$p]}" ] ||
        die "$p: $s lists $v, tools/deps/sources.txt names ${pinned[$p]}"
    carries=$v
    [ -n "${fixes_of[$p]:-}" ] && dpkg --compare-versions "${fixes_of[$p]}" gt "$v" && carries=${fixes_of[$p]}
    if read -r newest newest_suite < <(source_newest "$index" "$p" bookworm bookworm-updates bookworm-security) &&
        dpkg --compare-versions "$carries" lt "$newest"; then
        cves=
        for b in $(awk -v p="$p" -v v="$newest" '$2 == p && $3 == v && $4 == "binary" { print $5 }' "$index"); do
            cves=$(source_fixes "$p" "$carries" "$newest" "$b")
            [ -n "$cves" ] && break
        done
        die "$p: the set-up would build $v, older than $newest ($newest_suite), which fixes ${cves:-what its changelog lists}"
    fi
    version_of[$p]=$v
    src_of[$p]=$root/src/${p}_${v#*:}
    resolved+=("$p $s $v ${fixes_of[$p]:-}")
done

# A cached copy is used only when its .dsc is the one apt's index lists for that revision.
fetch() {
    local p=$1 dir=${src_of[$1]} dsc sum
    read -r dsc sum < <(awk -v p="$p" -v s="${suite_of[$p]:-bookworm}" -v v="${version_of[$p]}" \
        '$1 == s && $2 == p && $3 == v && $4 == "source" { print $5, $6; exit }' "$index")
    source_dsc_is "$dir" "$dsc" "$sum" 2>/dev/null || rm -rf "$dir"
    source_fetch "$dir" "$p/${suite_of[$p]:-bookworm}" "$root/src/.dl-$p.log" "${missing_upstream[@]}" ||
        die "could not download the source package $p"
    source_dsc_is "$dir" "$dsc" "$sum" || die "$p: the downloaded copy is not ${version_of[$p]} as apt's index lists it"
}

hash=$( (recipe_hash; printf '%s\n' "${resolved[@]}") | sha256sum | cut -c1-12)
out=$root/$target-$hash
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi

for tool in "$host-gcc-posix" "$host-g++-posix" "$host-ar" "$host-ranlib" "$host-windres" "$host-strip" \
    cmake ninja make nasm apt-get flock xz bzip2 patch; do
    command -v "$tool" >/dev/null || die "missing tool $tool (run tools/install-packages.sh)"
done

mkdir -p "$root/src"
exec 8>"$root/.$target.lock"
flock 8
if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
fi

started=$SECONDS
prefix=$out.tmp
work=$root/build/$target-$hash
logs=$work/logs
rm -rf "$prefix" "$work" "$out"
mkdir -p "$prefix"/{include,lib,dll,licenses} "$work/src" "$logs"
: >"$prefix/versions.txt"
: >"$prefix/sources.txt"

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
export LC_ALL=C

CC=$host-gcc-posix
CXX=$host-g++-posix

t0=$SECONDS
(
    flock 9
    for p in "${packages[@]}"; do fetch "$p"; done
) 9>"$root/src/.lock"
say "sources ready ... $((SECONDS - t0)) s"

# Debian version of a package, without epoch ("1.2.13.dfsg-1").
debian_version() {
    sed -n 's/^Version: *//p' "${src_of[$1]}"/*.dsc | head -n1 | sed 's/^[0-9]*://'
}

# Upstream version without Debian's repacking suffixes ("1.2.13").
upstream_version() {
    debian_version "$1" | sed -e 's/-[^-]*$//' -e 's/[.+~]\(dfsg\|ds\)[0-9]*$//' -e 's/+really.*//'
}

# Unpacks a package's orig tarball into $work/src/<package> and applies the
# Debian patch series (security fixes among them; tools/deps/debian-patches.sh).
# Extra arguments limit the extraction to those members (tar wildcards below
# the top folder); patches only for what is left out are skipped.
unpack() {
    local pkg=$1 dir=$work/src/$1 orig deb p
    shift
    rm -rf "$dir"
    mkdir -p "$dir"
    orig=$(source_file "${src_of[$pkg]}" orig) || die "$pkg: no orig tarball"
    if [ $# -gt 0 ]; then
        local members=()
        for p in "$@"; do members+=("*/$p"); done
        tar -xf "$orig" -C "$dir" --strip-components=1 --wildcards "${members[@]}"
    else
        tar -xf "$orig" -C "$dir" --strip-components=1
    fi
    deb=$(source_file "${src_of[$pkg]}" debian || true)
    if [ -n "$deb" ]; then
        tar -xf "$deb" -C "$dir"
        debian_patches "$dir" "$pkg" "$(source_dsc "${src_of[$pkg]}")" "$@" ||
            die "$pkg: the Debian patch series does not apply"
    fi
    # Security fixes of a later Debian 12 revision the mirror does not serve (tools/deps/sources.txt).
    for p in "$deps_dir/fixes/$pkg"/*.patch; do
        [ -f "$p" ] || continue
        patch -d "$dir" -p1 -N -s -f -i "$p" </dev/null >&2 || die "$pkg: $(basename "$p") does not apply"
    done
    echo "$dir"
}

# ---------------------------------------------------------------- helpers

toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $target)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_AR $(command -v "$host-ar") CACHE FILEPATH "")
set(CMAKE_RANLIB $(command -v "$host-ranlib") CACHE FILEPATH "")
set(CMAKE_ASM_NASM_COMPILER $(command -v nasm))
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Flags for every static library: separate sections let the engine's link
# drop unused code.
base_flags="-ffunction-sections -fdata-sections"

# cmake_lib <source dir> <build dir> [cmake args...]: configure with the
# cross toolchain, build the default target, install into the prefix.
cmake_configure() {
    local src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_C_FLAGS="$base_flags" \
        -DCMAKE_CXX_FLAGS="$base_flags" \
        -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF \
        "$@"
}

cmake_lib() {
    local src=$1 bld=$2
    shift 2
    cmake_configure "$src" "$bld" "$@"
    cmake --build "$bld" -j "$jobs"
    cmake --install "$bld"
}

# ninja_lib <build dir> <archive> <compiler> <flags> <sources...>: compiles
# sources (absolute paths) in parallel and archives the objects.
ninja_lib() {
    local bld=$1 lib=$2 comp=$3 flags=$4 src obj objs=()
    shift 4
    mkdir -p "$bld"
    {
        echo "rule cc"
        echo "  command = $comp $flags -MMD -MF \$out.d -c \$in -o \$out"
        echo "  depfile = \$out.d"
        echo "  description = CC \$out"
        echo "rule ar"
        echo "  command = rm -f \$out && $host-ar crs \$out \$in"
        for src in "$@"; do
            obj=obj/$(basename "$(dirname "$src")")_$(basename "$src").o
            echo "build $obj: cc $src"
            objs+=("$obj")
        done
        echo "build $lib: ar ${objs[*]}"
    } >"$bld/build.ninja"
    ninja -C "$bld" -j "$jobs"
}

# license <name> <files...>: the library's licence text for the licence page.
license() {
    local name=$1 f first=1
    shift
    for f in "$@"; do
        [ -n "$first" ] || printf '\n\n' >>"$prefix/licenses/$name.txt"
        cat "$f" >>"$prefix/licenses/$name.txt"
        first=
    done
}

# run <name> <version> <licence> <package> <function>: runs one library's
# recipe in a subshell with its output in a log file.
run() {
    local name=$1 ver=$2 lic=$3 pkg=$4 fn=$5 log=$logs/$1.log t=$SECONDS pid
    (
        set -euo pipefail
        cd "$work"
        "$fn"
    ) >"$log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null; exit 130' INT TERM
    if ! wait "$pid"; then
        echo "----- $log (last 40 lines)" >&2
        tail -n 40 "$log" | cut -c1-600 >&2
        die "$name failed (full log: $log)"
    fi
    [ -s "$prefix/licenses/$name.txt" ] || die "$name: no licence text"
    echo "$name $ver $lic" >>"$prefix/versions.txt"
    echo "$name $pkg ${version_of[$pkg]} ${suite_of[$pkg]:-bookworm}${fixes_of[$pkg]:+ ${fixes_of[$pkg]}}" >>"$prefix/sources.txt"
    trap - INT TERM
    say "$name $ver ... $((SECONDS - t)) s"
}

# ---------------------------------------------------------------- recipes

build_zlib() {
    local s
    s=$(unpack zlib)
    # The library's sources, as zlib's win32/Makefile.gcc builds them.
    local f srcs=()
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        srcs+=("$s/$f.c")
    done
    ninja_lib zlib libz.a "$CC" "-O2 $base_flags" "${srcs[@]}"
    cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
    cp zlib/libz.a "$prefix/lib/"
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $(upstream_version zlib)
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
    license zlib "$s/LICENSE"
}

build_libpng() {
    local s
    s=$(unpack libpng1.6)
    cmake_lib "$s" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=ON -DSKIP_INSTALL_PROGRAMS=ON -Dld-version-script=OFF
    license libpng "$s/LICENSE"
}

build_libjpeg_turbo() {
    local s
    s=$(unpack libjpeg-turbo)
    cmake_configure "$s" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
        -DWITH_JAVA=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
    # Only the TurboJPEG library; the default target also builds the tools.
    cmake --build jpeg -j "$jobs" --target turbojpeg-static
    cp "$s/turbojpeg.h" "$prefix/include/"
    # libjpeg's interface too: libtiff's JPEG compression calls it, from the same library.
    cp "$s/jpeglib.h" "$s/jerror.h" "$s/jmorecfg.h" jpeg/jconfig.h "$prefix/include/"
    cp jpeg/libturbojpeg.a "$prefix/lib/"
    license libjpeg-turbo "$s/LICENSE.md" "$s/README.ijg"
}

build_openjpeg() {
    local s h
    s=$(unpack openjpeg2)
    cmake_lib "$s" openjpeg -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_JPIP=OFF \
        -DBUILD_DOC=OFF -DBUILD_PKGCONFIG_FILES=ON
    # The library is static only: make that the header's default so users
    # need not define OPJ_STATIC themselves.
    h=$(ls "$prefix"/include/openjpeg-*/openjpeg.h)
    sed -i '0,/^#ifndef OPENJPEG_H/s//#ifndef OPJ_STATIC\n#define OPJ_STATIC\n#endif\n&/' "$h"
    grep -q '^#define OPJ_STATIC' "$h"
    license openjpeg "$s/LICENSE"
}

build_libwebp() {
    local s
    s=$(unpack libwebp)
    cmake_lib "$s" webp -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
        -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_USE_THREAD=ON
    license libwebp "$s/COPYING" "$s/PATENTS"
}

build_zstd() {
    local s
    s=$(unpack libzstd)
    # One thread: libtiff compresses and decompresses a strip at a time.
    cmake_lib "$s/build/cmake" zstd -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_BUILD_CONTRIB=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
        -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
    [ -f "$prefix/lib/libzstd.a" ]
    license zstd "$s/LICENSE"
}

build_libtiff() {
    local s
    s=$(unpack tiff)
    # JPEG through the libjpeg inside TurboJPEG's library (one copy of libjpeg in the program).
    cmake_lib "$s" tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
        -Dtiff-deprecated=OFF -Dzlib=ON -Dlibdeflate=OFF -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=OFF \
        -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=ON -Dwebp=OFF -Dcxx=OFF \
        -Dtiff-opengl=OFF -Dsphinx=OFF \
        -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libturbojpeg.a" \
        -DZSTD_INCLUDE_DIR="$prefix/include" -DZSTD_LIBRARY="$prefix/lib/libzstd.a"
    # Both must have been found: a codec left out would only show as files refused.
    grep -q '^#define JPEG_SUPPORT 1' tiff/libtiff/tiffconf.h
    grep -q '^#define ZSTD_SUPPORT 1' tiff/libtiff/tif_config.h
    license libtiff "$s/LICENSE.md"
}

build_lcms2() {
    local s f srcs=()
    s=$(unpack lcms2)
    # The library's sources, as its src/Makefile.am lists them.
    for f in "$s"/src/*.c; do srcs+=("$f"); done
    ninja_lib lcms2 liblcms2.a "$CC" "-O2 $base_flags -I$s/include" "${srcs[@]}"
    cp "$s/include/lcms2.h" "$prefix/include/"
    cp lcms2/liblcms2.a "$prefix/lib/"
    license lcms2 "$s/COPYING"
}

build_libogg() {
    local s
    s=$(unpack libogg)
    cmake_lib "$s" ogg -DINSTALL_DOCS=OFF
    license libogg "$s/COPYING"
}

build_libvorbis() {
    local s
    s=$(unpack libvorbis)
    cmake_lib "$s" vorbis
    license libvorbis "$s/COPYING"
}

build_opus() {
    local s
    s=$(unpack opus)
    # No stack protector: it would make every user link libssp.
    cp "$deps_dir/opus/opus_buildtype.cmake" "$s/"
    cmake_lib "$s" opus -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_STACK_PROTECTOR=OFF \
        -DOPUS_INSTALL_PKG_CONFIG_MODULE=ON -DOPUS_INSTALL_CMAKE_CONFIG_MODULE=ON
    license opus "$s/COPYING"
}

build_opusfile() {
    local s
    s=$(unpack opusfile)
    # Without HTTP (and so without OpenSSL): the four sources of libopusfile.
    ninja_lib opusfile libopusfile.a "$CC" \
        "-O2 $base_flags -DOP_HAVE_LRINTF=1 -I$s/include -I$prefix/include -I$prefix/include/opus" \
        "$s/src/info.c" "$s/src/internal.c" "$s/src/opusfile.c" "$s/src/stream.c"
    mkdir -p "$prefix/include/opus"
    cp "$s/include/opusfile.h" "$prefix/include/opus/"
    cp opusfile/libopusfile.a "$prefix/lib/"
    license opusfile "$s/COPYING"
}

build_fmt() {
    local s
    s=$(unpack fmtlib)
    cmake_lib "$s" fmt -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
    license fmt "$s/LICENSE.rst"
}

build_tinyobjloader() {
    local s
    s=$(unpack tinyobjloader)
    cmake_lib "$s" tinyobj -DTINYOBJLOADER_BUILD_TEST_LOADER=OFF -DTINYOBJLOADER_BUILD_OBJ_STICHER=OFF
    license tinyobjloader "$s/LICENSE"
}

build_googletest() {
    local s
    s=$(unpack googletest)
    # Windows threading primitives, as gtest-port.h assumes on MinGW.
    cmake_lib "$s" gtest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
    license googletest "$s/LICENSE"
}

build_opencv() {
    local s dispatch
    s=$(unpack opencv)
    # objdetect needs calib3d (and through it features2d and flann) only for
    # its QR code detector; QR codes are zbar's job here. Leaving that one
    # source out keeps the build to core, imgproc and objdetect.
    rm "$s/modules/objdetect/src/qrcode.cpp"
    sed -i '/^ *opencv_calib3d$/d' "$s/modules/objdetect/CMakeLists.txt"
    ! grep -q calib3d "$s/modules/objdetect/CMakeLists.txt"
    # GCC cannot realign the stack for 32/64-byte vectors on Win64 (its bug
    # 54412): have the assembler emit unaligned moves so spilled AVX registers
    # cannot fault.
    local vec="-Wa,-muse-unaligned-vector-move"
    # parallel_for_ on a pthreads pool (winpthreads): OpenCV only looks for
    # pthread.h on Unix, so it is declared present.
    # Dispatched variants cost build time: only AVX2 on x86_64 (the SSE
    # baseline covers older processors), none for the 32-bit build.
    dispatch=AVX2
    [ "$target" = x86_64 ] || dispatch=
    cmake_configure "$s" opencv \
        -DCMAKE_C_FLAGS="$base_flags $vec" -DCMAKE_CXX_FLAGS="$base_flags $vec" \
        -DBUILD_LIST=core,imgproc,objdetect \
        -DCPU_DISPATCH="$dispatch" \
        -DOPENCV_DLLVERSION= -DOPENCV_DEBUG_POSTFIX= \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
        -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_java=OFF -DBUILD_opencv_js=OFF \
        -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_world=OFF \
        -DOPENCV_SKIP_PYTHON_LOADER=ON -DOPENCV_GENERATE_SETUPVARS=OFF \
        -DINSTALL_C_EXAMPLES=OFF -DINSTALL_PYTHON_EXAMPLES=OFF -DINSTALL_TESTS=OFF \
        -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF \
        -DBUILD_OPENJPEG=OFF -DBUILD_JASPER=OFF -DBUILD_OPENEXR=OFF -DBUILD_PROTOBUF=OFF \
        -DBUILD_IPP_IW=OFF -DBUILD_ITT=OFF -DBUILD_TBB=OFF \
        -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_ADE=OFF -DWITH_OPENCL=OFF -DWITH_OPENCLAMDFFT=OFF \
        -DWITH_OPENCLAMDBLAS=OFF -DWITH_OPENMP=OFF -DWITH_TBB=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF \
        -DWITH_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_CUDA=OFF -DWITH_VULKAN=OFF -DWITH_OPENVX=OFF \
        -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_WIN32UI=OFF \
        -DWITH_DIRECTX=OFF -DWITH_VTK=OFF -DWITH_QT=OFF -DWITH_GTK=OFF -DWITH_IMGCODEC_HDR=OFF \
        -DWITH_PNG=OFF -DWITH_JPEG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF \
        -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_GDAL=OFF -DWITH_GDCM=OFF -DWITH_VA=OFF \
        -DWITH_VA_INTEL=OFF -DWITH_1394=OFF -DWITH_HALIDE=OFF -DWITH_INF_ENGINE=OFF \
        -DWITH_NGRAPH=OFF -DWITH_ONNX=OFF -DWITH_TIMVX=OFF -DWITH_CAROTENE=OFF \
        -DCV_TRACE=OFF -DENABLE_PRECOMPILED_HEADERS=OFF \
        -DHAVE_PTHREAD=1 -DWITH_PTHREADS_PF=ON \
        -DOPENCV_DOWNLOAD_PATH="$work/opencv-no-downloads"
    # Nothing may come from the network: the configure step must not have
    # tried to download anything.
    if grep -v '^#use_cache ' opencv/CMakeDownloadLog.txt 2>/dev/null | grep -q .; then
        cat opencv/CMakeDownloadLog.txt
        echo "OpenCV tried to download files"
        exit 1
    fi
    cmake --build opencv -j "$jobs"
    cmake --install opencv
    license opencv "$s/LICENSE"
}

build_poly2tri() {
    local s p srcs
    s=$(unpack assimp contrib/poly2tri)
    p=$s/contrib/poly2tri/poly2tri
    srcs=("$p/common/shapes.cc" "$p/sweep/advancing_front.cc" "$p/sweep/cdt.cc" "$p/sweep/sweep.cc"
        "$p/sweep/sweep_context.cc")
    ninja_lib poly2tri libpoly2tri.a "$CXX" "-O2 $base_flags" "${srcs[@]}"
    mkdir -p "$prefix/include/poly2tri/common" "$prefix/include/poly2tri/sweep"
    cp "$p/poly2tri.h" "$prefix/include/poly2tri/"
    cp "$p"/common/*.h "$prefix/include/poly2tri/common/"
    cp "$p"/sweep/*.h "$prefix/include/poly2tri/sweep/"
    cp poly2tri/libpoly2tri.a "$prefix/lib/"
    license poly2tri "$s/contrib/poly2tri/LICENSE"
}

build_miniz() {
    local s m
    s=$(unpack assimp contrib/zip)
    m=$s/contrib/zip/src/miniz.h
    # versions.txt states the version: make sure it is still the one here.
    grep -q "miniz.c v$miniz_version " "$m"
    mkdir -p miniz "$prefix/include/miniz"
    # One translation unit holding the implementation...
    printf '#include "%s"\n' "$m" >miniz/miniz.c
    ninja_lib miniz libminiz.a "$CC" "-O2 $base_flags" "$work/miniz/miniz.c"
    # ...and a header with the declarations only (the part before the
    # implementation), without the zlib-compatible macro names, so it can be
    # included next to zlib.h.
    {
        echo "/* miniz (from Debian's assimp source package, contrib/zip/src/miniz.h):"
        echo "   declarations only; the implementation is in libminiz.a. */"
        echo "#ifndef MINIZ_NO_ZLIB_COMPATIBLE_NAMES"
        echo "#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES"
        echo "#endif"
        sed '/^#endif \/\/ MINIZ_HEADER_INCLUDED/q' "$m"
    } >"$prefix/include/miniz/miniz.h"
    grep -q '^#endif // MINIZ_HEADER_INCLUDED' "$prefix/include/miniz/miniz.h"
    cp miniz/libminiz.a "$prefix/lib/"
    {
        echo "miniz is released into the public domain (The Unlicense):"
        echo
        sed -n '/This is free and unencumbered software/,/^\*\//p' "$m" | sed '$d'
    } >miniz/LICENSE
    license miniz miniz/LICENSE
}

build_zbar() {
    local s z srcs=() f
    s=$(unpack zbar)
    z=$s/zbar
    # Records a QR code's version, ECC level and segment mode on its symbol
    # and adds zbar_symbol_get_qr_info to read them.
    patch -d "$s" -p1 -N -s -i "$deps_dir/zbar/qr-info.patch"
    # The image scanner and the symbol decoders only; video.c with the null
    # back end because the format negotiation in convert.c refers to it.
    for f in config.c error.c symbol.c image.c convert.c refcnt.c img_scanner.c scanner.c \
        decoder.c misc.c sqcode.c video.c video/null.c \
        decoder/ean.c decoder/databar.c decoder/code128.c decoder/code93.c decoder/code39.c \
        decoder/codabar.c decoder/i25.c decoder/qr_finder.c decoder/sq_finder.c \
        qrcode/qrdec.c qrcode/qrdectxt.c qrcode/rs.c qrcode/isaac.c qrcode/bch15_5.c \
        qrcode/binarize.c qrcode/util.c; do
        srcs+=("$z/$f")
    done
    srcs+=("$deps_dir/zbar/iconv_win32.c")
    ninja_lib zbar libzbar.a "$CC" "-O2 $base_flags -I$deps_dir/zbar -I$s/include -I$z" "${srcs[@]}"
    cp zbar/libzbar.a "$prefix/lib/"
    cp "$s/include/zbar.h" "$prefix/include/"
    mkdir -p "$prefix/include/zbar"
    for f in "$s"/include/zbar/*.h; do
        case "$(basename "$f")" in QZBar* | zbargtk*) continue ;; esac
        cp "$f" "$prefix/include/zbar/"
    done
    license zbar "$s/LICENSE.md" "$s/COPYING"
}

# DLLs carry the GCC run time inside (-static): they need only Windows DLLs.
check_dll_imports() {
    local dll=$1 bad
    bad=$("$host-objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' |
        grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|ws2_32|winmm|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' || true)
    if [ -n "$bad" ]; then
        echo "$dll imports non-system DLLs: $bad"
        exit 1
    fi
}

build_mpg123() {
    local s
    s=$(unpack mpg123)
    mkdir -p mpg123
    (
        cd mpg123
        "$s/configure" --host="$host" CC="$CC" CFLAGS="-O2" LDFLAGS="-static-libgcc" \
            --enable-shared --disable-static --disable-modules --disable-network \
            --disable-debug --disable-dependency-tracking --with-audio=dummy --with-default-audio=dummy
        make -j "$jobs" src/libmpg123/libmpg123.la
    )
    mkdir -p "$prefix/dll/libmpg123"
    cp mpg123/src/libmpg123/.libs/libmpg123-0.dll "$prefix/dll/libmpg123/"
    "$host-strip" --strip-unneeded "$prefix/dll/libmpg123/libmpg123-0.dll"
    check_dll_imports "$prefix/dll/libmpg123/libmpg123-0.dll"
    cp mpg123/src/libmpg123/mpg123.h "$s/src/libmpg123/fmt123.h" "$prefix/include/"
    license mpg123 "$s/COPYING"
}

build_soundtouch() {
    local s extra=""
    s=$(unpack soundtouch)
    # The 32-bit MMX/SSE paths need the instruction sets enabled per file.
    [ "$target" = i686 ] && extra="-mmmx -msse -mstackrealign"
    cmake_configure "$deps_dir/soundtouch" soundtouch -DSOUNDTOUCH_SOURCE_DIR="$s" \
        -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_SHARED_LINKER_FLAGS="-static -static-libgcc -static-libstdc++"
    cmake --build soundtouch -j "$jobs" --target SoundTouchDLL
    mkdir -p "$prefix/dll/SoundTouch" "$prefix/include/soundtouch"
    cp soundtouch/soundtouch/SoundTouch.dll "$prefix/dll/SoundTouch/"
    "$host-strip" --strip-unneeded "$prefix/dll/SoundTouch/SoundTouch.dll"
    check_dll_imports "$prefix/dll/SoundTouch/SoundTouch.dll"
    cp "$s/source/SoundTouchDLL/SoundTouchDLL.h" "$prefix/include/soundtouch/"
    license soundtouch "$s/COPYING.TXT"
}

build_soxr() {
    local s
    s=$(unpack libsoxr)
    # Single precision over PFFFT with SSE, double precision without the AVX path; without
    # OpenMP's threads, the libsamplerate-like interface, the tests and the trace read from the
    # environment. Its documents go to the build folder, not the prefix.
    cmake_lib "$s" soxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
        -DWITH_LSR_BINDINGS=OFF -DWITH_CR64S=OFF -DWITH_DEV_TRACE=OFF -DDOC_INSTALL_DIR="$work/soxr-doc"
    [ -f "$prefix/lib/libsoxr.a" ] || die "soxr: no static library"
    # The library's licence, and those of the two FFTs it carries.
    sed -n '/^\/\* Copyright (c) 2013/,/^\*\//p' "$s/src/pffft.c" >pffft-licence.txt
    sed -n '1,/^refer to this package/p' "$s/src/fft4g.c" >fft4g-licence.txt
    license soxr "$s/LICENCE" "$s/COPYING.LGPL" pffft-licence.txt fft4g-licence.txt
}

build_qrencode() {
    local s
    s=$(unpack qrencode)
    cmake_configure "$s" qrencode -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=OFF -DWITH_TESTS=OFF \
        -DWITHOUT_PNG=ON -DCMAKE_C_FLAGS="" -DCMAKE_SHARED_LINKER_FLAGS="-static -static-libgcc"
    cmake --build qrencode -j "$jobs" --target qrencode
    mkdir -p "$prefix/dll/libqrencode"
    cp qrencode/libqrencode.dll "$prefix/dll/libqrencode/"
    "$host-strip" --strip-unneeded "$prefix/dll/libqrencode/libqrencode.dll"
    check_dll_imports "$prefix/dll/libqrencode/libqrencode.dll"
    cp "$s/qrencode.h" "$prefix/include/"
    license qrencode "$s/COPYING"
}

# ---------------------------------------------------------------- build

miniz_version=1.15
run zlib "$(upstream_version zlib)" "Zlib" zlib build_zlib
run libpng "$(upstream_version libpng1.6)" "libpng-2.0" libpng1.6 build_libpng
run libjpeg-turbo "$(upstream_version libjpeg-turbo)" "IJG AND BSD-3-Clause AND Zlib" libjpeg-turbo build_libjpeg_turbo
run openjpeg "$(upstream_version openjpeg2)" "BSD-2-Clause" openjpeg2 build_openjpeg
run libwebp "$(upstream_version libwebp)" "BSD-3-Clause" libwebp build_libwebp
run zstd "$(upstream_version libzstd)" "BSD-3-Clause" libzstd build_zstd
run libtiff "$(upstream_version tiff)" "libtiff" tiff build_libtiff
run lcms2 "$(upstream_version lcms2)" "MIT" lcms2 build_lcms2
run libogg "$(upstream_version libogg)" "BSD-3-Clause" libogg build_libogg
run libvorbis "$(upstream_version libvorbis)" "BSD-3-Clause" libvorbis build_libvorbis
run opus "$(upstream_version opus)" "BSD-3-Clause" opus build_opus
run opusfile "$(upstream_version opusfile)" "BSD-3-Clause" opusfile build_opusfile
run soxr "$(upstream_version libsoxr)" "LGPL-2.1-or-later AND BSD-3-Clause" libsoxr build_soxr
run fmt "$(upstream_version fmtlib)" "MIT" fmtlib build_fmt
run tinyobjloader "$(upstream_version tinyobjloader)" "MIT" tinyobjloader build_tinyobjloader
run googletest "$(upstream_version googletest)" "BSD-3-Clause" googletest build_googletest
run opencv "$(upstream_version opencv)" "Apache-2.0" opencv build_opencv
run poly2tri "assimp-$(upstream_version assimp)" "BSD-3-Clause" assimp build_poly2tri
run miniz "$miniz_version" "Unlicense" assimp build_miniz
run zbar "$(upstream_version zbar)" "LGPL-2.1-or-later" zbar build_zbar
run mpg123 "$(upstream_version mpg123)" "LGPL-2.1-only" mpg123 build_mpg123
run soundtouch "$(upstream_version soundtouch)" "LGPL-2.1-or-later" soundtouch build_soundtouch
run qrencode "$(upstream_version qrencode)" "LGPL-2.1-or-later" qrencode build_qrencode

# ---------------------------------------------------------------- finish

# Only headers, libraries, CMake/pkg-config files, DLLs, cascades and licences.
rm -rf "$prefix/bin" "$prefix/share/doc" "$prefix/share/man" "$prefix/share/licenses" "$prefix/LICENSE"
find "$prefix/lib" -name '*.la' -delete
find "$prefix/lib" \( -name '*.dll.a' -o -name '*.dll' \) -delete
# Paths written at install time point into the .tmp folder: fix them.
{ grep -rlI --null -F "$prefix" "$prefix" || true; } | xargs -0 -r sed -i "s|$prefix|$out|g"

touch "$prefix/.complete"
mv "$prefix" "$out"
[ "${ZARNET_DEPS_KEEP_BUILD:-}" = 1 ] || rm -rf "$work"

# Keep the two newest other builds of this target; older ones are stale, and
# so are the leftovers of failed builds (builds of a target are serialised by
# the lock, so none of them is running).
h12=[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]
for old in $(ls -1dt "$root/$target"-$h12 2>/dev/null | grep -vxF "$out" | tail -n +3 || true); do
    rm -rf "$old"
done
rm -rf "$root/$target"-$h12.tmp
for old in "$root/build/$target"-$h12; do
    [ "$old" = "$work" ] || rm -rf "$old"
done

say "total ... $((SECONDS - started)) s"
echo "$out"
exit 0
}
