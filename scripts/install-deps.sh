#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine; does nothing
# when everything is there already.
set -euo pipefail
# What each package is for:
#   cmake make g++                       the native build and ctest
#   libgtest-dev googletest              GoogleTest: native library, and source for the Windows builds
#   g++-mingw-w64-* binutils-mingw-w64-*  the i686 and x86_64 Windows builds
#   libstb-dev                           stb_image.h, the PNG decoder of the banner
#   python3 librsvg2-bin fontconfig      resources/generate.py: rsvg-convert draws, fc-list checks the font
#   fonts-wqy-microhei                   the Chinese glyphs of the banner and, under Wine, of the windows
#   wine64                               runs the Windows builds (/usr/lib/wine/wine64, wineserver)
#   fonts-wine                           marlett.ttf: the caption buttons Wine draws in the tests
#   xvfb xauth x11-utils imagemagick     virtual display, xwininfo, screenshots and pixel checks
#   libxfixes3                           the X cursor image the wait-cursor test reads
#   locales                              the zh_CN.UTF-8 locale of the Wine tests (code page 936)
#   e2fsprogs                            chattr: truly write-protected folders in the tests
packages=(
  cmake make g++ libgtest-dev googletest
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libstb-dev python3 librsvg2-bin fontconfig fonts-wqy-microhei
  wine64 fonts-wine xvfb xauth x11-utils imagemagick libxfixes3
  locales e2fsprogs
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
