#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run: prefix.sh DIR
# Chinese text renders through WenQuanYi Micro Hei, and the caption buttons
# that Wine draws where there is no window manager through Marlett. Prints
# nothing on success.
set -euo pipefail
prefix=${1:?usage: prefix.sh DIR}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
for program in "$WINE" "$WINESERVER"; do
  [ -x "$program" ] || { echo "prefix.sh: $program is missing: install the Debian package wine64" >&2; exit 1; }
done
marlett=/usr/share/wine/fonts/marlett.ttf
[ -f "$marlett" ] || { echo "prefix.sh: $marlett is missing: install fonts-wine" >&2; exit 1; }
[ -n "$(fc-list 'WenQuanYi Micro Hei' 2>/dev/null)" ] ||
  { echo "prefix.sh: the font WenQuanYi Micro Hei is missing: install fonts-wqy-microhei" >&2; exit 1; }
rm -rf "$prefix"
mkdir -p "$prefix"
"$WINE" wineboot -i >/dev/null 2>&1
cp "$marlett" "$prefix/drive_c/windows/Fonts/"
reg_file=$(mktemp --suffix=.reg)
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
  '"Tahoma"="WenQuanYi Micro Hei"' \
  '"MS Shell Dlg"="WenQuanYi Micro Hei"' \
  '"MS Shell Dlg 2"="WenQuanYi Micro Hei"' \
  '"Segoe UI"="WenQuanYi Micro Hei"' \
  '"SimSun"="WenQuanYi Micro Hei"' \
  '"Microsoft YaHei"="WenQuanYi Micro Hei"' '' >"$reg_file"
"$WINE" regedit /s "Z:${reg_file//\//\\}" >/dev/null 2>&1
rm -f "$reg_file"
"$WINESERVER" -w
