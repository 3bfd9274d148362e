#!/usr/bin/env bash
# Start-up and peak working set of the program against the skeleton, alone:
# interleaved start-ups in a fresh prefix that keeps the drive letters Wine
# gives it (C: and Z:), as a machine with a few drives has them. Apart from
# bench/run.sh, whose prefix maps sixteen letters for the immunize timing and
# whose start-up row is one row among many (see bench/README.md):
#   bench/startup.sh
#   taskset -c 11-14 bench/startup.sh        # on quiet cores
# Builds the x86_64 program, the skeleton, the bare window and the launcher into build/bench-win64 (as bench/run.sh does), copies them
# into the work folder, so that a build beside the run cannot change them
# halfway, and prints one table.
# Settings:
#   STARTUP_RUNS      timed rounds (21), after one untimed warm-up round
#   STARTUP_LETTERS   drive letters to map as well, removable ones first, e.g.
#                     "abdefghijklmnop" for bench/run.sh's sixteen drives (none)
#   STARTUP_EXE       the program to time (the one built)
#   STARTUP_SKELETON  the skeleton to time it against (the one built)
#   STARTUP_EXTRA     more programs, "NAME=PATH NAME=PATH", timed in the same
#                     rounds and set against the skeleton too
#   STARTUP_DIR       work folder (build/startup-run), emptied first
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${STARTUP_RUNS:-21}
letters=${STARTUP_LETTERS:-}
work=${STARTUP_DIR:-$top/build/startup-run}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
bench=$top/build/bench-win64
source "$top/bench/session.sh"

echo "Building (log in $bench.log)..." >&2
mkdir -p "$top/build"
cmake -S "$top" -B "$bench" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" \
  -DMIRVATOL_BENCH=ON -DMIRVATOL_WINE_TESTS=OFF >/dev/null
cmake --build "$bench" -j2 --target mirvatol bench_skeleton bench_baseline bench_launcher \
  >"$bench.log" 2>&1 || { cat "$bench.log"; exit 1; }

rm -rf "$work"
mkdir -p "$work/programs" "$work/cwd" "$work/drives"
# name=path pairs in launcher order: the program and the skeleton first.
programs=("mirvatol=${STARTUP_EXE:-$bench/mirvatol.exe}" "skeleton=${STARTUP_SKELETON:-$bench/bench/skeleton.exe}"
  "bare=$bench/bench/baseline.exe")
read -r -a extra <<<"${STARTUP_EXTRA:-}"
programs+=("${extra[@]}")
arguments=()
for pair in "${programs[@]}"; do
  name=${pair%%=*} path=${pair#*=}
  [ -f "$path" ] || { echo "startup.sh: $path ($name) is missing" >&2; exit 2; }
  cp "$path" "$work/programs/$name.exe"
  arguments+=("$name=Z:${work//\//\\}\\programs\\$name.exe")
done
cp "$bench/bench/launcher.exe" "$work/launcher.exe"

export WINEPREFIX=$work/prefix WINEDEBUG=-all
echo "Making a fresh Wine prefix in $WINEPREFIX..." >&2
"$top/tests/wine/prefix.sh" "$WINEPREFIX"
# bench/run.sh maps A, B and D to P; here only what STARTUP_LETTERS names.
[ -z "$letters" ] || map_drives "$work/drives" $(echo "$letters" | grep -o .)
drives=$(cd "$WINEPREFIX/dosdevices" && ls -d ?: | tr -d '\n')
start_display "$work"

cd "$work/cwd"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Timing $runs interleaved start-ups of each program (after one warm-up round)..." >&2
failed=0
timeout 900 "$wine" "$work/launcher.exe" 1 "$runs" "${arguments[@]}" >"$work/startup.txt" || failed=1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "drives $drives; $runs rounds; load average $load_before before, $load_after after;" \
    "cores $(taskset -pc $$ | sed 's/.*: //'); commit $(git -C "$top" describe --always --dirty 2>/dev/null || echo '?')"
  python3 - "$work/startup.txt" <<'EOF'
import random, statistics, sys

# name -> {round: value}; a round a program failed in is left out of its
# ratios.
times, peaks = {}, {}
for line in open(sys.argv[1]):
    fields = line.split()
    if fields and fields[0] == "startup":
        times.setdefault(fields[1], {})[int(fields[2])] = float(fields[3])
        peaks.setdefault(fields[1], {})[int(fields[2])] = int(fields[4]) / 1024

def interval(pairs):
    """95% bootstrap interval of the median per-round ratio: how far the
    run's own spread lets that figure move."""
    rng = random.Random(1)
    medians = sorted(statistics.median(rng.choices(pairs, k=len(pairs))) for _ in range(2000))
    return medians[50], medians[1949]

def quartiles(values):
    return statistics.quantiles(values, n=4, method="inclusive") if len(values) > 1 else [values[0]] * 3

skeleton = times.get("skeleton")
if not skeleton:
    sys.exit("no start-ups of the skeleton")
print(f"{'program':<10} {'median ms':>9} {'IQR ms':>11} {'min-max ms':>11}"
      f" {'vs skeleton':>11} {'per-round':>9} {'its 95% interval':>16} {'peak KiB':>8} {'vs skeleton':>11}")
skeleton_ms = statistics.median(skeleton.values())
skeleton_kib = statistics.median(peaks["skeleton"].values())
for name, rounds in times.items():
    values = list(rounds.values())
    q1, _, q3 = quartiles(values)
    pairs = [value / skeleton[run] for run, value in rounds.items() if run in skeleton]
    low, high = interval(pairs)
    median = statistics.median(values)
    peak = statistics.median(peaks[name].values())
    print(f"{name:<10} {median:9.1f} {q1:5.0f}-{q3:<5.0f} {min(values):5.0f}-{max(values):<5.0f}"
          f" {median / skeleton_ms:10.3f}x {statistics.median(pairs):8.3f}x {low:10.3f}-{high:<5.3f}"
          f" {peak:8.0f} {peak / skeleton_kib:10.3f}x")
EOF
} | tee "$work/report.txt"
[ "$failed" -eq 0 ] || { echo "Some start-ups failed: see the messages above." >&2; exit 1; }
