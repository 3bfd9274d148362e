#!/usr/bin/env bash
# Measures the program against the smallest window program, bare and with
# the program's manifest, and prints the table (see bench/README.md):
#   bench/run.sh
# Installs what is missing (scripts/install-deps.sh), builds the i686 release
# and the x86_64 build with the benchmark programs into build/bench-win32 and
# build/bench-win64, makes one fresh Wine prefix with drives A, B and D to P
# mapped to folders, and runs everything under a virtual display. Only the
# x86_64 builds run, natively under wine64: 32-bit Wine runs here only under
# emulation (qemu-i386), and emulated timings say nothing about Windows. The
# i686 builds give the sizes.
# Settings: BENCH_RUNS (start-ups per program, 15), BENCH_IMMUNIZE_RUNS
# (rounds of the immunize timing, 9), BENCH_CHECK_RUNS (rounds of the stick
# check timing, 15), BENCH_CLEAN_RUNS (rounds of the cleaning timing, 7),
# BENCH_DIR (work folder, build/bench-run).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-15}
immunize_runs=${BENCH_IMMUNIZE_RUNS:-9}
check_runs=${BENCH_CHECK_RUNS:-15}
clean_runs=${BENCH_CLEAN_RUNS:-7}
work=${BENCH_DIR:-$top/build/bench-run}
jobs=2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
source "$top/bench/session.sh"

"$top/scripts/install-deps.sh"

build() {  # build FOLDER TOOLCHAIN TARGET...
  local folder=$1 toolchain=$2
  shift 2
  cmake -S "$top" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain" \
    -DMIRVATOL_BENCH=ON -DMIRVATOL_WINE_TESTS=OFF >/dev/null
  cmake --build "$folder" -j"$jobs" --target "$@" >"$folder.log" 2>&1 ||
    { cat "$folder.log"; exit 1; }
}
mkdir -p "$top/build"
echo "Building (logs in $top/build/bench-win32.log and build/bench-win64.log)..." >&2
build "$top/build/bench-win32" mingw-i686.cmake mirvatol bench_baseline bench_baseline_manifest
build "$top/build/bench-win64" mingw-x86_64.cmake mirvatol bench_baseline bench_baseline_manifest bench_skeleton \
  bench_launcher bench_immunize bench_check bench_clean bench_pc bench_tray_floor bench_tray_launcher
win32=$top/build/bench-win32
win64=$top/build/bench-win64

# One fresh prefix for every run-time figure.
rm -rf "$work"
mkdir -p "$work/drives" "$work/cwd"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
echo "Making a fresh Wine prefix in $WINEPREFIX..." >&2
"$top/tests/wine/prefix.sh" "$WINEPREFIX"

# Drives A, B and D to H removable, I to P fixed. C: stays the system drive
# and counts as the sixteenth.
map_drives "$work/drives" a b d e f g h i j k l m n o p
start_display "$work"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

cd "$work/cwd"
echo "load_before $(cut -d' ' -f1-3 /proc/loadavg)" >"$work/machine.txt"
echo "Timing $runs start-ups of each program (after one warm-up each)..." >&2
# A failed run or check is reported at the end; the figures of the others
# are still shown.
failed=0
timeout 480 "$wine" "$win64/bench/launcher.exe" 1 "$runs" \
  "mirvatol=$(winpath "$win64/mirvatol.exe")" \
  "baseline=$(winpath "$win64/bench/baseline.exe")" \
  "manifest=$(winpath "$win64/bench/baseline_manifest.exe")" \
  "skeleton=$(winpath "$win64/bench/skeleton.exe")" >"$work/startup.txt" || failed=1

echo "Timing $immunize_runs rounds of immunize all (after one warm-up)..." >&2
timeout 480 "$wine" "$win64/bench/immunize_bench.exe" 1 "$immunize_runs" >"$work/immunize.txt" ||
  failed=1

# After the immunize timing, which leaves the roots as it found them: the
# stick is laid out on the empty E: (removable) and stays there; the root of
# 1,000 shortcuts with 100 KiB command lines on the empty G: (removable).
echo "Timing $check_runs rounds of the stick check of 10,000 entries (after laying the stick out" \
  "and two warm-ups)..." >&2
timeout 600 "$wine" "$win64/bench/check_bench.exe" 'E:\' 2 "$check_runs" 'G:\' >"$work/check.txt" ||
  failed=1

# The worm's stick of the cleaning timing goes on the empty F: (removable).
echo "Timing $clean_runs rounds of cleaning 1,000 hidden entries and 1,000 shortcuts (after laying" \
  "the stick out and one warm-up)..." >&2
timeout 900 "$wine" "$win64/bench/clean_bench.exe" 'F:\' 1 "$clean_runs" >"$work/clean.txt" ||
  failed=1

echo "Timing $check_runs rounds of 检测本机 with 200 start-up values and 200 Startup files (after" \
  "laying them out and two warm-ups)..." >&2
timeout 480 "$wine" "$win64/bench/pc_bench.exe" 2 "$check_runs" >"$work/pc.txt" || failed=1

# The program in the notification area against its floor, as at a logon
# without a stick: the removable letters, which the program would check at
# its start (the earlier timings left sticks with findings on them), are
# taken away through Wine's mount manager for it, and given back after it.
# One more start of each gives its memory by mapping, the exe's image apart.
echo "Timing $runs start-ups of mirvatol.exe /tray and of its floor to the icon, then their memory..." >&2
tray_exe=$win64/mirvatol.exe
floor_exe=$win64/bench/tray_floor.exe
tray_runs() {  # tray_runs ROUNDS
  timeout 600 "$wine" "$win64/bench/tray_launcher.exe" 1 "$1" 2000 "tray=$(winpath "$tray_exe")|/tray" \
    "floor=$(winpath "$floor_exe")" >>"$work/tray.txt" || failed=1
}
# tray_memory NAME CLASS EXE [ARGUMENT]: one more start of EXE, its memory by
# mapping three seconds later (private_memory.py), then WM_CLOSE to its
# window of class CLASS. Wine shows a process's command line as its Unix
# path and arguments.
tray_memory() {
  local name=$1 class=$2 exe=$3 pid= i job
  shift 3
  "$wine" "$exe" "$@" >/dev/null 2>&1 &
  job=$!
  for ((i = 0; i < 100 && ${#pid} == 0; i++)); do
    sleep 0.1
    pid=$(ps -eo pid=,args= | awk -v want="$exe${1:+ $1}" '{ p = $1; $1 = ""; if (substr($0, 2) == want) print p }')
  done
  sleep 3
  if [ -n "$pid" ]; then
    python3 "$top/bench/private_memory.py" "$name" "$pid" "$exe" >>"$work/tray.txt" || failed=1
  else
    echo "no process of $exe found" >&2
    failed=1
  fi
  "$wine" "$win64/bench/tray_launcher.exe" close "$class" || failed=1
  wait "$job"
}
: >"$work/tray.txt"
"$wine" "$win64/bench/tray_launcher.exe" drive abdefgh none || failed=1
tray_runs "$runs"
tray_memory tray TMirvatolTray "$tray_exe" /tray
tray_memory floor BenchTrayFloor "$floor_exe"
"$wine" "$win64/bench/tray_launcher.exe" drive abdefgh removable "$work/drives" || failed=1

machine() {
  echo "machine $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "wine $("$wine" --version)"
  echo "compiler $(i686-w64-mingw32-g++-win32 --version | head -1)"
  echo "commit $(git -C "$top" describe --always --dirty 2>/dev/null || echo '?')"
}
machine >>"$work/machine.txt"

python3 "$top/bench/report.py" --work "$work" \
  --exe "$win32/mirvatol.exe" --baseline "$win32/bench/baseline.exe" \
  --baseline-manifest "$win32/bench/baseline_manifest.exe" | tee "$work/report.txt"
if [ "$failed" -ne 0 ]; then
  echo "Some runs or checks failed: see the messages above." >&2
  exit 1
fi
