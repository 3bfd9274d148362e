#!/usr/bin/env bash
# The quick-configuration window's four buttons: four import files, the
# registry values they set and four messages; the window stays open and the
# main window usable.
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
  file_bytes "$file" "$WORK/cwd/$file" "$REG_HEAD$key\r\n$line\r\n"
  same "$name after $button" "$data" "$(reg_dword "$ADVANCED_KEY" "$name")"
  expect "quick-configuration window open after $button" "enabled visible" winstate TkuaijieForm
done
same "import files left behind" "NoHide.reg YesHide.reg kuozhan.reg unkuozhan.reg" "$(cd "$WORK/cwd" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
for file in kuozhan.reg unkuozhan.reg; do
  same "$file size" 151 "$(stat -c %s "$WORK/cwd/$file")"
done
for file in NoHide.reg YesHide.reg; do
  same "$file size" 146 "$(stat -c %s "$WORK/cwd/$file")"
done
expect "main window usable" "enabled visible" winstate TForm1
stop_program
