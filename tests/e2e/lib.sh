# Shared part of the end-to-end tests: a private copy of the template Wine
# prefix, a private X display, the program under test, the UI driver as a
# co-process, and checks that report every mismatch before the test fails.
#
# Set by tests.cmake: E2E_PROGRAM (mirvatol.exe), E2E_DRIVER (uidrive.exe),
# E2E_BANNER (the banner picture the program holds), E2E_ROOT (work folder of
# the whole run; holds the template prefix).
# Each test script sources this file and calls e2e_begin NAME first.

set -uo pipefail

WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${E2E_ROOT:?E2E_ROOT is not set}"
TEMPLATE=$E2E_ROOT/template
SHOTS=$E2E_ROOT/screenshots
BOX=U盘病毒免疫器

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

FAILS=0
WORK=
XVFB_PID=
PROG_DONE=
DRV_PID=
WATCHDOG_PID=
IMMUTABLE=()

log() { printf '%s\n' "$*"; }
pass() { log "PASS: $*"; }
failed() { log "FAIL: $*"; FAILS=$((FAILS + 1)); }
# Stops the test at once: what follows cannot be checked any more.
fatal() { log "FATAL: $*"; FAILS=$((FAILS + 1)); exit 1; }

e2e_cleanup() {
  local rc=$?
  [ -n "$WATCHDOG_PID" ] && kill "$WATCHDOG_PID" 2>/dev/null
  [ -n "${DRV_IN:-}" ] && exec {DRV_IN}>&-
  if [ -n "$WORK" ] && [ -d "$WORK/prefix" ]; then
    WINEPREFIX=$WORK/prefix timeout 20 "$WINESERVER" -k 2>/dev/null
    WINEPREFIX=$WORK/prefix timeout 20 "$WINESERVER" -w 2>/dev/null
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  local dir
  for dir in "${IMMUTABLE[@]}"; do
    chattr -i "$dir" 2>/dev/null
  done
  if [ -n "$WORK" ]; then
    unmount_under "$WORK"
    if [ "$FAILS" -gt 0 ] || [ "$rc" -ne 0 ]; then
      log "RESULT: $FAILS failed check(s); files kept in $WORK"
      exit 1
    fi
    rm -rf "$WORK/prefix"
    log "RESULT: all checks passed"
  fi
  exit "$rc"
}

# unmount_under DIR: takes away every mount under DIR (a read-only stick
# bound onto a drive folder), innermost first; one still in use goes lazily.
unmount_under() {
  local mount
  findmnt -rn -o TARGET 2>/dev/null | grep -F "$1/" | sort -r | while IFS= read -r mount; do
    umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || log "cannot unmount $mount"
  done
}

# e2e_begin NAME: fresh work folder, prefix copy, X display.
e2e_begin() {
  [ -f "$TEMPLATE/system.reg" ] || fatal "no template prefix in $TEMPLATE (run the e2e.template test first)"
  [ -f "$E2E_PROGRAM" ] || fatal "program not built: $E2E_PROGRAM"
  [ -f "$E2E_DRIVER" ] || fatal "driver not built: $E2E_DRIVER"
  WORK=$E2E_ROOT/$1
  trap e2e_cleanup EXIT
  trap 'fatal "stopped (time limit or signal)"' INT TERM
  # Ends the test, with its clean-up, before ctest's own timeout would kill
  # it without one.
  (
    for ((i = 0; i < ${E2E_TIME_LIMIT:-200}; i++)); do sleep 1; done
    kill -TERM $$
  ) >/dev/null 2>&1 &
  WATCHDOG_PID=$!
  # A run that was killed may have left a mount behind, or a folder
  # immutable (on a drive, at any depth).
  if [ -d "$WORK" ]; then
    unmount_under "$WORK"
    chattr -i "$WORK"/* 2>/dev/null
    [ -d "$WORK/prefix/mnt" ] && chattr -R -i "$WORK/prefix/mnt" 2>/dev/null
  fi
  rm -rf "$WORK"
  mkdir -p "$WORK/cwd" "$SHOTS"
  # Hard links keep the copy cheap; the files Wine rewrites are real copies.
  cp -al "$TEMPLATE" "$WORK/prefix" || fatal "cannot copy the template prefix"
  local f
  for f in "$TEMPLATE"/*.reg; do
    cp --remove-destination "$f" "$WORK/prefix/"
  done
  rm -f "$WORK/prefix/wineserver"
  export WINEPREFIX=$WORK/prefix
  start_display
  # Start the prefix's server before anything else, and keep it: two first
  # starts at once race for it, and a server left without clients ends after
  # a few seconds, so the program and the driver could meet that race later.
  # The clean-up ends it; should the test be killed, it ends itself half a
  # minute after its last client.
  "$WINESERVER" -p30 >/dev/null 2>&1 || fatal "the Wine server does not start in $WINEPREFIX"
  setup_step "Wine's first start in $WINEPREFIX" wine_setup cmd /c exit ||
    fatal "Wine does not start in $WINEPREFIX"
}

# setup_step WHAT COMMAND...: a step of the test's own Wine set-up, not of
# the program under test. Wine has been seen to fail such a step once in a
# loaded run without a word kept (a first start, winecfg -v), and not again
# in some 240 tries here. COMMAND leaves what Wine said in $WORK/setup.log; a
# failure is logged with it and gets a second try. Returns 1 if both fail.
setup_step() {
  local what=$1 attempt rc
  shift
  for attempt in 1 2; do
    "$@"
    rc=$?
    [ "$rc" -eq 0 ] && return 0
    log "$what, try $attempt: exit code $rc, output: $(tr -d '\r' <"$WORK/setup.log" | tail -c 1000)"
    sleep 1
  done
  return 1
}

# wine_setup ARGS...: Wine, bounded, its output in $WORK/setup.log. To a file:
# the services a first start leaves running inherit its output, and a pipe
# would wait for them.
wine_setup() { timeout 60 "$WINE" "$@" >"$WORK/setup.log" 2>&1 </dev/null; }

start_display() {
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=:$(head -n1 "$WORK/display")
      return 0
    fi
    sleep 0.1
  done
  fatal "Xvfb did not start"
}

# The drive folders of this prefix (E:, P:, Q: removable, F: CD-ROM, G: network).
drive_dir() { printf '%s/prefix/mnt/%s' "$WORK" "$1"; }

# wine_reg ARGS...: the registry tool of this prefix, bounded.
wine_reg() { timeout 60 "$WINE" reg "$@" 2>/dev/null | tr -d '\r'; }

# reg_dword KEY NAME: prints the value as 0x..., or "absent".
reg_dword() {
  local out
  out=$(wine_reg query "$1" /v "$2") || { echo absent; return; }
  out=$(printf '%s\n' "$out" | awk -v n="$2" '$1 == n && $2 == "REG_DWORD" { print $3 }')
  echo "${out:-absent}"
}

# set_windows_version NAME: the Windows version Wine reports, read back: a
# winecfg that did nothing would pass unseen where two versions show the same
# name.
set_windows_version() {
  setup_step "winecfg -v $1" windows_version "$1" || failed "winecfg -v $1"
}

windows_version() {
  wine_setup winecfg -v "$1" || return
  timeout 60 "$WINE" winecfg -v >"$WORK/winecfg.now" 2>/dev/null </dev/null
  local now
  now=$(tr -d '\r' <"$WORK/winecfg.now")
  [ "$now" == "$1" ] && return 0
  echo "the version is still [$now]" >>"$WORK/setup.log"
  return 1
}

# ---- the program -----------------------------------------------------------

# start_program [CWD]: starts mirvatol.exe with CWD (default: WORK/cwd) as
# its working folder and waits for the main window.
start_program() {
  local cwd=${1:-$WORK/cwd}
  PROG_DONE=$WORK/program.exit
  rm -f "$PROG_DONE"
  (
    cd "$cwd" || exit 1
    "$WINE" "$E2E_PROGRAM" >>"$WORK/program.log" 2>&1
    echo $? >"$PROG_DONE"
  ) &
  [ -n "$DRV_PID" ] || start_driver
  if ! drv wait TForm1 30000; then
    # Whether the program is still on its way or has ended tells a stuck
    # start from a failed one; Wine's own output says what it got to.
    local state="still running"
    program_running || state="ended with exit code $(cat "$PROG_DONE")"
    log "program output: $(tail -c 2000 "$WORK/program.log" 2>/dev/null | tr -d '\r')"
    fatal "the main window did not appear: $R; the program is $state"
  fi
  # Let the first paint and the creation handler settle.
  drv sleep 300
}

program_running() { [ ! -e "$PROG_DONE" ]; }

# wait_program_exit SECONDS
wait_program_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    program_running || return 0
    sleep 0.1
  done
  return 1
}

# Closes the main window and waits for the program to end.
stop_program() {
  drv close TForm1 >/dev/null
  wait_program_exit 15 || { failed "the program did not end after closing the main window"; return 1; }
  return 0
}

# ---- the driver ------------------------------------------------------------

start_driver() {
  coproc DRV { cd "$WORK" && exec "$WINE" "$E2E_DRIVER" - 2>>"$WORK/driver.log"; }
  exec {DRV_IN}>&"${DRV[1]}" {DRV_OUT}<&"${DRV[0]}"
}

# drv COMMAND ARG...: one driver command. R holds the value (or the reason
# of an error), DATA the data lines. Returns 1 on an error answer.
R=
DATA=()
drv() {
  local line IFS=$'\t'
  printf '%s\n' "$*" >&"$DRV_IN" || fatal "the driver is gone (command: $*)"
  DATA=()
  while :; do
    IFS= read -r -t 90 line <&"$DRV_OUT" || fatal "no answer from the driver to: $*"
    case $line in
      "- "*) DATA+=("${line#- }") ;;
      ok) R=; return 0 ;;
      "ok "*) R=${line#ok }; return 0 ;;
      "err "*) R=${line#err }; return 1 ;;
      *) log "driver: $line" ;;
    esac
  done
}

# ---- checks ----------------------------------------------------------------

# same WHAT EXPECTED ACTUAL
same() {
  if [ "$2" == "$3" ]; then pass "$1"; else failed "$1: expected [$2], got [$3]"; fi
}

# wait_items WHAT ITEMS: the drive list holds ITEMS within ten seconds.
wait_items() {
  local i
  for ((i = 0; i < 50; i++)); do
    drv items TForm1 ComboBox#0
    [ "${DATA[*]}" == "$2" ] && break
    drv sleep 200
  done
  same "$1" "$2" "${DATA[*]}"
}

# expect WHAT EXPECTED COMMAND ARG...: the driver's answer value.
expect() {
  local what=$1 want=$2
  shift 2
  if drv "$@"; then same "$what" "$want" "$R"; else failed "$what: $R"; fi
}

# click WIN CONTROL: a user's click; fails when the control cannot be used.
click() {
  drv click "$1" "$2" || { failed "click $2: $R"; return 1; }
}

# message TEXT: a message box of the program shows TEXT, is not an error
# report, and goes away with OK; the main window takes input again.
message() {
  local what=${2:-message}
  if ! drv box "$BOX" 20000; then failed "$what: no message box ($R)"; return 1; fi
  same "$what" "$1" "$R"
  drv boxinfo "$BOX" && [ "$R" != error ] || failed "$what: shown as an error (icon $R)"
  [ "${#DATA[@]}" -eq 1 ] || failed "$what: buttons [${DATA[*]}], expected one"
  dismiss
}

# error_report: the box is the error report (error icon); prints its text.
error_report() {
  if ! drv box "$BOX" 20000; then failed "no error report ($R)"; return 1; fi
  local text=$R
  drv boxinfo "$BOX"
  same "error report icon" error "$R"
  ERROR_TEXT=$text
  dismiss
}

dismiss() {
  drv boxok "$BOX" || failed "OK of the message box: $R"
  drv waitenabled TForm1 15000 || failed "main window still disabled after the message"
}

# no_message MS: nothing pops up within MS milliseconds.
no_message() {
  drv nobox "$BOX" "$1" || { failed "unexpected message: $R"; dismiss; }
}

# file_bytes WHAT FILE EXPECTED_BYTES (printf format)
file_bytes() {
  local want
  want=$(mktemp)
  printf "$3" >"$want"
  if [ ! -f "$2" ]; then
    failed "$1: no file $2"
  elif cmp -s "$want" "$2"; then
    pass "$1 ($(stat -c %s "$2") bytes)"
  else
    failed "$1: $2 differs: $(od -c "$2" | head -5 | tr '\n' ' ')"
  fi
  rm -f "$want"
}

# guarded WHAT DIR: DIR/autorun.inf is a folder holding the inner folder.
# Wine's command interpreter drops the trailing dots of "mirvatol...".
guarded() {
  local inner
  if [ -d "$2/autorun.inf" ]; then
    inner=$(ls -A "$2/autorun.inf")
    case $inner in
      mirvatol | mirvatol...) pass "$1: guard folder with ${inner}" ;;
      *) failed "$1: autorun.inf holds [$inner]" ;;
    esac
  else
    failed "$1: no folder $2/autorun.inf"
  fi
}

# no_import_files WHAT: no import file in the working folder, and none left
# in the temporary folder or anywhere else on C:.
no_import_files() {
  local found
  found=$(find "$WORK/cwd" "$WORK/prefix/drive_c" \( -name 'mirvatol-*' -o -name '*.reg' \) \
    ! -path '*/drive_c/windows/*' 2>/dev/null)
  same "$1" "" "$found"
}

unguarded() {
  if [ -e "$2/autorun.inf" ]; then failed "$1: $2/autorun.inf still there"; else pass "$1"; fi
}

# screenshot NAME WINDOW: the window as it is on screen, into SHOTS.
screenshot() {
  drv winrect "$2" || { failed "screenshot $1: $R"; return 1; }
  local l t w h
  read -r l t w h <<<"$R"
  # Activation can move once more after a message box closed: settle first.
  drv front "$2"
  drv sleep 400
  drv front "$2" || log "screenshot $1: $R"
  [ -n "$R" ] && log "screenshot $1: $R"
  drv sleep 300
  if import -display "$DISPLAY" -window root -crop "${w}x${h}+${l}+${t}" +repage "$SHOTS/$1.png" 2>>"$WORK/import.log"; then
    log "screenshot: $SHOTS/$1.png"
  else
    failed "screenshot $1"
  fi
}

# banner_shown DPI: the main window's banner area shows the banner's pixels,
# not the window background.
banner_shown() {
  drv front TForm1
  local l t w h shot=$WORK/client-$1.png verdict attempt
  # What the screen shows once the window has been brought up and painted:
  # on a loaded machine, and for the emulated program, that can take longer
  # than a fixed pause, so the picture is taken again for a few seconds.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    drv sleep 300
    drv clientscreen TForm1 || { failed "banner at $1 DPI: $R"; return 1; }
    read -r l t w h <<<"$R"
    if ! import -display "$DISPLAY" -window root -crop "${w}x${h}+${l}+${t}" +repage "$shot" 2>>"$WORK/import.log"; then
      failed "banner at $1 DPI: no screenshot"
      return 1
    fi
    if verdict=$(python3 "$E2E_SRC/banner_pixels.py" "$shot" "$E2E_BANNER" "$1" 2>&1); then
      pass "$verdict"
      return 0
    fi
  done
  failed "$verdict"
}
