#!/usr/bin/env bash
# Start-up at 96 DPI: only the main window exists and shows, the drive list
# holds the removable and fixed drives A-P, the Windows name is shown, the
# controls start enabled or disabled as designed; the secondary windows are
# made when first opened, and every control of the three windows sits at its
# designed place; the secondary windows hide when closed, and
# closing the main window ends the program even with the quick-configuration
# window open. Takes the screenshots of the three windows on the way.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/layout.sh"
source "$E2E_SRC/texts.sh"
e2e_begin start_state
start_program

drv windows TForm1
same "visible windows at start" "TForm1	MirvatolU盘病毒免疫工具" "${DATA[*]}"
# The secondary windows are made the first time they are opened.
expect "no quick-configuration window before it is opened" 0 exists TkuaijieForm
expect "no detection window before it is opened" 0 exists TJianCeForm

drv items TForm1 ComboBox#0
same "drive list" 'C:\ E:\ P:\' "${DATA[*]}"
expect "drive list text" 'C:\' text TForm1 ComboBox#0

while IFS='|' read -r control state; do
  expect "start state of $control" "$state" state TForm1 "$control"
done <<'TABLE'
ComboBox#0|disabled visible
Button:现在免疫|disabled visible unchecked
Button:取消免疫|disabled visible unchecked
Button:<<--快捷电脑配置|enabled visible unchecked
Button:优盘病毒检测-->>|enabled visible unchecked
Button:选择磁盘|enabled visible unchecked
Button:全盘免疫|enabled visible unchecked
Button:禁止电脑自动运行|enabled visible unchecked
TABLE

banner_shown 96
screenshot main-window TForm1

click TForm1 "Button:<<--快捷电脑配置"
message "$ADMIN_NOTICE" "administrator notice"
drv wait TkuaijieForm 5000 || failed "quick-configuration window not shown: $R"
expect "quick-configuration caption" "快捷配置你的电脑" caption TkuaijieForm
expect "explanation" "$EXPLANATION" text TkuaijieForm "Static:$EXPLANATION"
expect "main window stays usable beside it" "enabled visible" winstate TForm1
screenshot quick-configuration TkuaijieForm

click TForm1 "Button:优盘病毒检测-->>"
drv wait TJianCeForm 5000 || failed "detection window not shown: $R"
expect "detection caption" "预先检测您的U盘" caption TJianCeForm
expect "detection window chooses the first removable drive" 'E:\' text TJianCeForm ComboBox#0
drv items TJianCeForm ComboBox#0
same "detection drive list: removable first" 'E:\ P:\ C:\' "${DATA[*]}"
expect "main window stays usable beside the detection window" "enabled visible" winstate TForm1
screenshot detection-window TJianCeForm
# The template reports Windows 10: the manifest lets the program see it.
# Every control of the three windows, the secondary ones as first opened.
check_layout 96 Windows
drv close TJianCeForm
drv waitgone TJianCeForm 5000 || failed "detection window does not hide on close"
expect "detection window only hidden" 1 exists TJianCeForm

drv close TkuaijieForm
drv waitgone TkuaijieForm 5000 || failed "quick-configuration window does not hide on close"
expect "quick-configuration window only hidden" 1 exists TkuaijieForm
program_running && pass "program runs on after the secondary windows closed" || failed "program ended"

click TForm1 "Button:<<--快捷电脑配置"
message "$ADMIN_NOTICE" "administrator notice, second time"
drv wait TkuaijieForm 5000 && pass "quick-configuration window shown again" || failed "not shown again: $R"
stop_program && pass "closing the main window ends the program with the quick-configuration window open"
