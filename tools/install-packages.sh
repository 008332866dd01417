#!/usr/bin/env bash
# Installs the Debian packages the build, the dependency cache and the Wine test run need.
# Run as root on Debian 12. Safe to run again: apt skips what is already there.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

# Source packages: the dependencies are cross-built from bookworm's sources; the shader
# compiler comes from trixie's wine source (its bundled vkd3d).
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
# Keep trixie to sources only: never let it upgrade installed binaries.
pin=/etc/apt/preferences.d/zarnet-trixie
[ -f "$pin" ] || printf 'Package: *\nPin: release n=trixie\nPin-Priority: 100\n' > "$pin"

apt-get update -qq

apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 mingw-w64-tools \
    cmake ninja-build make pkg-config dpkg-dev autoconf automake libtool nasm bison flex \
    python3 ca-certificates xz-utils bzip2 patch file \
    wine64 xvfb xauth x11-utils \
    locales fonts-ipafont-gothic fonts-ipafont-mincho fonts-ipaexfont-gothic \
    fonts-umeplus fonts-mplus python3-fonttools \
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav \
    pulseaudio pulseaudio-utils alsa-utils libasound2-plugins xdotool \
    python3-pil python3-numpy lame libmpg123-0 chromium ccache \
    >/dev/null

if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
    sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
echo "packages: ready"
