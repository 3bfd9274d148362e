#!/usr/bin/env bash
# Drive list texts that the command interpreter would treat specially are
# refused by both actions, naming the text; nothing is created or started.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
e2e_begin refused_text
E=$(drive_dir e)
start_program
click TForm1 Button:选择磁盘

TEXTS=(
  'E:\ & echo x > C:\pwned.txt & '
  'E:\|echo x>C:\pwned2.txt'
  '"E:\" > C:\pwned3.txt'
)
for text in "${TEXTS[@]}"; do
  drv settext TForm1 ComboBox#0 "$text" || { failed "type [$text]: $R"; continue; }
  for button in 现在免疫 取消免疫; do
    click TForm1 "Button:$button" || continue
    if drv box "$BOX" 20000; then
      case $R in
        *"$text"*) pass "$button refuses [$text]: $R" ;;
        *) failed "$button with [$text]: message does not name the text: [$R]" ;;
      esac
      case $R in
        "$IMMUNIZE_SELECTED_DONE" | "$CANCEL_SELECTED_DONE") failed "$button with [$text]: success message" ;;
      esac
      dismiss
    else
      failed "$button with [$text]: no message ($R)"
    fi
  done
done
# Give anything that might have been started time to show itself.
drv sleep 1500
same "no file made by a refused text" "" "$(find "$WORK" -iname 'pwned*' -o -iname 'autorun.inf' | grep -v '/prefix/drive_c/windows/')"
same "E: untouched" "" "$(ls -A "$E")"
same "working folder untouched" "" "$(ls -A "$WORK/cwd")"
stop_program
