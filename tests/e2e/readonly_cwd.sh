#!/usr/bin/env bash
# A working folder that cannot be written: the tweaks end in the error
# report, nothing is imported, and the program stays usable.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin readonly_cwd
ro=$WORK/readonly
mkdir -p "$ro"
chattr +i "$ro" || fatal "chattr +i needs root and a file system that supports it"
IMMUTABLE+=("$ro")
touch "$ro/probe" 2>/dev/null && fatal "the folder is still writable"
E=$(drive_dir e)
hide_ext_before=$(reg_dword "$ADVANCED_KEY" HideFileExt)
start_program "$ro"

click TForm1 Button:禁止电脑自动运行
click TForm1 Button:现在免疫
ERROR_TEXT=
error_report
case $ERROR_TEXT in
  *upan.reg*) pass "error report names upan.reg: $ERROR_TEXT" ;;
  *) failed "error report does not name upan.reg: [$ERROR_TEXT]" ;;
esac
same "NoDriveTypeAutoRun untouched" absent "$(reg_dword "$POLICIES_KEY" NoDriveTypeAutoRun)"
expect "main window usable after the error" "enabled visible" winstate TForm1
expect "choice kept after the error" "enabled visible checked" state TForm1 Button:禁止电脑自动运行

click TForm1 "Button:<<--快捷电脑配置"
message "$ADMIN_NOTICE" "administrator notice"
drv wait TkuaijieForm 5000 || failed "quick-configuration window not shown: $R"
click TkuaijieForm Button:显示文件扩展名称
error_report
same "HideFileExt untouched" "$hide_ext_before" "$(reg_dword "$ADVANCED_KEY" HideFileExt)"
expect "quick-configuration window usable after the error" "enabled visible" winstate TkuaijieForm
same "nothing written in the working folder" "" "$(ls -A "$ro")"

# The next action works.
click TForm1 Button:选择磁盘
drv settext TForm1 ComboBox#0 'E:\' || failed "type E:\\: $R"
click TForm1 Button:现在免疫
message "$IMMUNIZE_SELECTED_DONE" "immunize E: after the errors"
guarded "E: after the errors" "$E"
stop_program
