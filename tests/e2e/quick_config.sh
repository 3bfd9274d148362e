#!/usr/bin/env bash
# The quick-configuration window's four buttons: the registry values they set
# and four messages, with no import file left behind; the window stays open
# and the main window usable.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin quick_config
start_program
click TForm1 "Button:<<--快捷电脑配置"
message "$ADMIN_NOTICE" "administrator notice"
drv wait TkuaijieForm 5000 || fatal "quick-configuration window not shown: $R"

for entry in "${QUICK_TWEAKS[@]}"; do
  IFS='|' read -r button file key line name data text <<<"$entry"
  click TkuaijieForm "Button:$button"
  message "$text" "$button"
  same "$name after $button" "$data" "$(reg_dword "$ADVANCED_KEY" "$name")"
  expect "quick-configuration window open after $button" "enabled visible" winstate TkuaijieForm
done
no_import_files "no import file left behind"
expect "main window usable" "enabled visible" winstate TForm1
stop_program
