#!/usr/bin/env bash
# Per reported Windows version: the name in the main window and whether the
# administrator notice comes before the quick-configuration window (every
# NT version from 6.0 on). The manifest lets 8.1 and 10 read their true
# version.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin versions

VERSIONS=(
  "winxp64|Windows 2003|no"
  "vista|Windows vista|yes"
  "win7|Windows|yes"
  "win8|Windows 8|yes"
  "win81|Windows|yes"
  "win10|Windows|yes"
)
for entry in "${VERSIONS[@]}"; do
  IFS='|' read -r version name notice <<<"$entry"
  set_windows_version "$version"
  start_program
  expect "$version: name in its label" "248 64 88 16" rect TForm1 "Static:$name"
  click TForm1 "Button:<<--快捷电脑配置"
  if [ "$notice" == yes ]; then
    message "$ADMIN_NOTICE" "$version: administrator notice"
  else
    no_message 1500 && pass "$version: no administrator notice"
  fi
  drv wait TkuaijieForm 5000 && pass "$version: quick-configuration window shown" || failed "$version: $R"
  stop_program
done
