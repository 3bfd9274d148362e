#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine; does
# nothing when everything is there already.
set -euo pipefail
# What each package is for:
#   cmake make g++                       the native build and ctest
#   libgtest-dev googletest              GoogleTest: native library, and source for the Windows builds
#   g++-mingw-w64-* binutils-mingw-w64-*  the i686 and x86_64 Windows builds
#   libstb-dev                           stb_image.h, the PNG decoder of the banner
#   python3 librsvg2-bin fontconfig      resources/generate.py: rsvg-convert draws, fc-list checks the font
#   librsvg2-common shared-mime-info     the icon the banner places with <image>: rsvg-convert loads it
#                                        through gdk-pixbuf's SVG loader, by its MIME type
#   fonts-wqy-microhei                   the Chinese glyphs of the banner and, under Wine, of the windows
#   wine64                               runs the Windows builds (/usr/lib/wine/wine64, wineserver)
#   fonts-wine                           marlett.ttf: the caption buttons Wine draws in the tests
#   xvfb xauth x11-utils imagemagick     virtual display, xwininfo, screenshots and pixel checks
#   libxfixes3                           the X cursor image the wait-cursor test reads
#   locales                              the zh_CN.UTF-8 locale of the Wine tests (code page 936)
#   e2fsprogs                            chattr: truly write-protected folders in the tests
#   wine32:i386                          32-bit Wine, for the i686 release (needs the i386 architecture)
#   libxcursor1:i386                     32-bit Wine's cursors drawn as the 64-bit one draws them
#   qemu-user (>= 10, from backports)    its static qemu-i386 runs 32-bit Wine: these machines run no
#                                        32-bit code themselves (see tests/i686/ns-run.sh)
packages=(
  cmake make g++ libgtest-dev googletest
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libstb-dev python3 librsvg2-bin fontconfig librsvg2-common shared-mime-info fonts-wqy-microhei
  wine64 fonts-wine xvfb xauth x11-utils imagemagick libxfixes3
  locales e2fsprogs
  wine32:i386 libxcursor1:i386
)
# Debian 12's own qemu 7.2 is far too slow under Wine (every Wine process
# spends a minute probing memory); version 10 comes from backports.
readonly QEMU_PACKAGE=qemu-user QEMU_VERSION=1:10

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
qemu_ready() {
  installed "$QEMU_PACKAGE" &&
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' "$QEMU_PACKAGE")" ge "$QEMU_VERSION" &&
    [ -x /usr/bin/qemu-i386 ]
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ] && qemu_ready; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

# The i386 architecture, for wine32.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
# The backports suite, in a file of its own, only when no source names it.
. /etc/os-release
backports=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}-backports
if ! grep -rqsw -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' "Suites: $backports" \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    $sudo tee "/etc/apt/sources.list.d/$backports.sources" >/dev/null
fi

apt_get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! qemu_ready; then
  # Without its recommendation qemu-user-binfmt, which would send every
  # 32-bit program on the machine to the emulator.
  apt_get install -y -qq --no-install-recommends -t "$backports" "$QEMU_PACKAGE"
fi
qemu_ready || { echo "install-deps.sh: no qemu-i386 of version 10 or later" >&2; exit 1; }
