#!/usr/bin/env bash
# A working folder that cannot be written, as when the program runs from a
# write-protected stick or a CD: the tweaks work all the same, through import
# files in the temporary folder that are gone afterwards, and nothing is
# written in the working folder; a guard action works too.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin readonly_cwd
ro=$WORK/readonly
mkdir -p "$ro"
chattr +i "$ro" || fatal "chattr +i needs root and a file system that supports it"
IMMUTABLE+=("$ro")
touch "$ro/probe" 2>/dev/null && fatal "the folder is still writable"
E=$(drive_dir e)
start_program "$ro"

click TForm1 Button:禁止电脑自动运行
click TForm1 Button:现在免疫
message "$AUTORUN_OFF_DONE" "AutoRun off from a write-protected folder"
same "NoDriveTypeAutoRun set" 0xb5 "$(reg_dword "$POLICIES_KEY" NoDriveTypeAutoRun)"
expect "choice kept" "enabled visible checked" state TForm1 Button:禁止电脑自动运行

click TForm1 "Button:<<--快捷电脑配置"
message "$ADMIN_NOTICE" "administrator notice"
drv wait TkuaijieForm 5000 || failed "quick-configuration window not shown: $R"
click TkuaijieForm Button:显示文件扩展名称
message "设置显示文件扩展名称成功。" "show extensions from a write-protected folder"
same "HideFileExt set" 0x0 "$(reg_dword "$ADVANCED_KEY" HideFileExt)"
expect "quick-configuration window usable" "enabled visible" winstate TkuaijieForm
same "nothing written in the working folder" "" "$(ls -A "$ro")"
no_import_files "no import file left behind"

click TForm1 Button:选择磁盘
drv settext TForm1 ComboBox#0 'E:\' || failed "type E:\\: $R"
click TForm1 Button:现在免疫
message "$IMMUNIZE_SELECTED_DONE" "immunize E: from a write-protected folder"
guarded "E: guarded" "$E"
stop_program
