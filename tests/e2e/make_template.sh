#!/usr/bin/env bash
# Makes the template Wine prefix that every end-to-end test copies: a fresh
# prefix with Chinese fonts, plus what the tests need:
#  - drive letters E:, P:, Q: (removable), F: (CD-ROM), G: (network), each
#    mapped to a folder inside the prefix (mnt/e ...), so a copy of the
#    prefix has drives of its own;
#  - window frames drawn by Wine itself (there is no window manager);
#  - no crash dialog, and a stand-in web browser that records the address;
#  - Windows 10 as the reported version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
: "${E2E_ROOT:?E2E_ROOT is not set}"
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
for f in "${E2E_PROGRAM:?}" "${E2E_DRIVER:?}"; do
  [ -f "$f" ] || { echo "FATAL: not built: $f"; exit 1; }
done

template=$E2E_ROOT/template
staging=$E2E_ROOT/template.new
mkdir -p "$E2E_ROOT"
rm -rf "$staging"
timeout 120 bash "$top/tests/wine/prefix.sh" "$staging"

export WINEPREFIX=$staging WINEDEBUG=-all
for letter in e p q f g; do
  mkdir -p "$staging/mnt/$letter"
  ln -sfn "../mnt/$letter" "$staging/dosdevices/$letter:"
done
reg_file=$(mktemp --suffix=.reg)
browser=$(printf '%s' "$here/browser.sh" | sed 's/\\/\\\\/g')
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_LOCAL_MACHINE\Software\Wine\Drives]' \
  '"e:"="floppy"' '"p:"="floppy"' '"q:"="floppy"' '"f:"="cdrom"' '"g:"="network"' '' \
  '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Decorated"="N"' '' \
  '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
  '[HKEY_CURRENT_USER\Software\Wine\WineBrowser]' "\"Browsers\"=\"$browser\"" '' >"$reg_file"
timeout 60 "$WINE" regedit /s "Z:${reg_file//\//\\}"
rm -f "$reg_file"
# What the command interpreter makes of the guard commands: Wine's cmd
# drops the trailing dots when it makes the inner folder, and its rd may not
# find the folder again. The tests expect the program to report what really
# happened, so they need to know.
timeout 60 "$WINE" cmd /c md 'E:\autorun.inf\mirvatol...\' >/dev/null 2>&1 || true
inner=$(ls -A "$staging/mnt/e/autorun.inf" 2>/dev/null || true)
timeout 60 "$WINE" cmd /c rd 'E:\autorun.inf\mirvatol...\' >/dev/null 2>&1 || true
if [ -n "$inner" ] && [ -z "$(ls -A "$staging/mnt/e/autorun.inf")" ]; then
  echo yes >"$staging/rd-removes-guard"
else
  echo no >"$staging/rd-removes-guard"
fi
echo "interpreter: md makes [$inner], rd removes it: $(cat "$staging/rd-removes-guard")"
rm -rf "$staging/mnt/e/autorun.inf"
# The tests expect Windows 10 unless they choose another version.
timeout 60 "$WINE" winecfg -v win10
timeout 60 "$WINESERVER" -w
rm -f "$staging/wineserver"
rm -rf "$template"
mv "$staging" "$template"
echo "template prefix: $template"
