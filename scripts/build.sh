#!/usr/bin/env bash
# Builds the program for Windows (the i686 release and the x86_64 build, each
# with its Windows-side test programs) and the native unit tests. Build
# folders go under build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
cmake -S "$top" -B "$top/build/win64" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" \
  -DMIRVATOL_WINE_TESTS=ON >/dev/null
cmake --build "$top/build/win64" -j"$jobs"
cmake -S "$top" -B "$top/build/win32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
  -DMIRVATOL_WINE_TESTS=ON >/dev/null
cmake --build "$top/build/win32" -j"$jobs"
cmake -S "$top" -B "$top/build/native" -DCMAKE_BUILD_TYPE=Debug \
  -DMIRVATOL_WIN64_DIR="$top/build/win64" -DMIRVATOL_WIN32_DIR="$top/build/win32" >/dev/null
cmake --build "$top/build/native" -j"$jobs"
