#!/usr/bin/env bash
# The drive list follows the drives: a removable drive that arrives while the
# program runs is listed and guarded by "全盘免疫", and one that goes away
# leaves the list; when it was the one in the field, the field is left empty
# and both buttons ask for a drive instead of acting on another one. The drives come and go through Wine's mount manager; as it
# announces only hotplugged volumes, the UI driver then sends every top-level
# window the announcement Windows sends (see uidrive.cpp).
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin drives
H=$WORK/prefix/mnt/h
mkdir -p "$H"
start_program

wait_items "drive list at start" 'C:\ E:\ P:\'
click TForm1 Button:选择磁盘
drv settext TForm1 ComboBox#0 'P:\' || failed "type P:\\: $R"

drv definedrive h removable "$H" || failed "define H:: $R"
wait_items "H: arrives" 'C:\ E:\ H:\ P:\'
expect "the chosen text stays" 'P:\' text TForm1 ComboBox#0
click TForm1 Button:全盘免疫
click TForm1 Button:现在免疫
message "$IMMUNIZE_ALL_DONE" "immunize all, H: included"
guarded "H: after immunize all" "$H"

click TForm1 Button:选择磁盘
drv select TForm1 ComboBox#0 2 || failed "pick H:: $R"
drv undefinedrive h || failed "remove H:: $R"
wait_items "H: goes" 'C:\ E:\ P:\'
expect "the field of a drive that went is left empty" '' text TForm1 ComboBox#0
C=$WORK/prefix/drive_c
for button in 现在免疫 取消免疫; do
  click TForm1 "Button:$button"
  message "$CHOOSE_DRIVE" "$button without a drive asks for one"
done
guarded "C: keeps the guard of the all-drives action" "$C"
same "working folder untouched" "" "$(ls -A "$WORK/cwd")"
click TForm1 Button:全盘免疫
click TForm1 Button:现在免疫
message "$IMMUNIZE_ALL_DONE" "immunize all without H:"
stop_program
