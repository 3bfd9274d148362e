#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it under Wine.
# With no display it runs under a virtual one, saves a screenshot of what it
# shows to build/screenshots/run.png and ends the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/win64" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" >/dev/null
cmake --build "$top/build/win64" -j"$(nproc)" --target mirvatol

export WINEPREFIX="$top/build/run-prefix" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || "$top/tests/wine/prefix.sh" "$WINEPREFIX"
exe="$top/build/win64/mirvatol.exe"
mkdir -p "$top/build/run"
cd "$top/build/run"  # the registry import files land in the working folder

if [ -n "${DISPLAY:-}" ]; then
  exec /usr/lib/wine/wine64 "$exe"
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
/usr/lib/wine/wine64 explorer /desktop=mirvatol,800x600 "$exe" &
for _ in $(seq 1 60); do
  xwininfo -root -tree 2>/dev/null | grep -q 'Mirvatol' && break
  sleep 0.5
done
sleep 2
mkdir -p "$top/build/screenshots"
import -window root "$top/build/screenshots/run.png"
echo "The program ran under a virtual display; screenshot: $top/build/screenshots/run.png"
/usr/lib/wine/wineserver -k || true
