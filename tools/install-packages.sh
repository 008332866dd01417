#!/usr/bin/env bash
# Installs the Debian packages the build, the dependency cache and the Wine test run need.
# Run as root on Debian 12. Safe to run again: apt skips what is already there.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

# Source packages: the dependencies are cross-built from bookworm's and trixie's sources
# (tools/deps/sources.txt); the shader compiler comes from trixie's wine source (its bundled vkd3d).
src_list=/etc/apt/sources.list.d/zarnet-src.sources
if [ ! -f "$src_list" ]; then
    cat > "$src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi
# The security suite's Sources index: the set-up checks what it builds against the fixes Debian 12
# has published there (the mirror lists those sources but does not serve them).
sec_list=/etc/apt/sources.list.d/zarnet-security-src.sources
if [ ! -f "$sec_list" ]; then
    cat > "$sec_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi
# Keep trixie to sources only: never let it upgrade installed binaries.
pin=/etc/apt/preferences.d/zarnet-trixie
[ -f "$pin" ] || printf 'Package: *\nPin: release n=trixie\nPin-Priority: 100\n' > "$pin"
# The source indexes were fetched once this list was in place (build-deps and build-shaderc need them).
src_stamp=/var/lib/apt/lists/.zarnet-src-2

packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 mingw-w64-tools
    cmake ninja-build make pkg-config dpkg-dev autoconf automake libtool nasm bison flex
    python3 ca-certificates xz-utils bzip2 patch file
    wine64 xvfb xauth x11-utils
    locales fonts-ipafont-gothic fonts-ipafont-mincho fonts-ipaexfont-gothic
    fonts-umeplus fonts-mplus python3-fonttools
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
    pulseaudio pulseaudio-utils alsa-utils libasound2-plugins xdotool
    python3-pil python3-numpy lame sox libmpg123-0 chromium ccache
    # The outside-files suite (tests/corpus/): the pictures' makers and references.
    imagemagick netpbm libtiff-tools libopenjp2-tools webp giflib-tools
    # ... the sounds', archives' and models' makers and references.
    ffmpeg libsox-fmt-all twolame vorbis-tools opus-tools mpg123 zip unzip p7zip-full 7zip libarchive-tools
    assimp-utils python3-mido
    # The fuzz targets (tests/fuzz/): clang with its sanitizers and libFuzzer, and the host's own
    # packages of the libraries they take uninstrumented.
    clang libclang-rt-14-dev libpng-dev libturbojpeg0-dev libjpeg62-turbo-dev liblcms2-dev libwebp-dev
    libogg-dev libvorbis-dev libopus-dev libopusfile-dev libsoxr-dev libzstd-dev libfmt-dev
    libmpg123-dev
)

# A freshly booted machine's automatic updates hold apt's and dpkg's locks for minutes: wait for
# them (up to 20 minutes) rather than fail.
lock_wait=1200
apt_get() { apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"; }

# Nothing to do when every package is installed (a warm machine skips the index download too).
# (dpkg-query exits 1 when any of them is unknown to dpkg, as on a fresh machine: that is an answer, not a failure.)
missing=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true; } |
          awk '$1 == "ii" { print $2 }' | sort | comm -13 - <(printf '%s\n' "${packages[@]}" | sort))
if [ -n "$missing" ] || [ ! -f "$src_stamp" ]; then
    # "update" takes the lists lock, which the option above does not cover in every apt: retry.
    deadline=$(( $(date +%s) + lock_wait ))
    until apt_get update -qq; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "packages: apt-get update failed" >&2; exit 1; }
        echo "packages: apt is busy (another apt-get or the automatic updates); waiting" >&2
        sleep 10
    done
    touch "$src_stamp"
    apt_get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
    sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
echo "packages: ready"
