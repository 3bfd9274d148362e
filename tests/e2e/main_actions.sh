#!/usr/bin/env bash
# Every action of the main window with its folders, files, registry values
# and message: the selected drive (picked from the list or typed), all
# drives, AutoRun off and its undo; and the about line.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/layout.sh"
source "$E2E_SRC/texts.sh"
e2e_begin main_actions
C=$WORK/prefix/drive_c
E=$(drive_dir e)
P=$(drive_dir p)
Q=$(drive_dir q)
F=$(drive_dir f)
G=$(drive_dir g)
# A read-only autorun.inf file on P: gives way to the guard folder.
printf '[autorun]\r\nopen=x.exe\r\n' >"$P/autorun.inf"
chmod a-w "$P/autorun.inf"
start_program

# The selected drive: picked from the list, then typed.
click TForm1 Button:选择磁盘
expect "pick E: from the list" 'E:\' select TForm1 ComboBox#0 1
click TForm1 Button:现在免疫
message "$IMMUNIZE_SELECTED_DONE" "immunize selected E:"
guarded "E: after immunize selected" "$E"
[ -f "$P/autorun.inf" ] && pass "P: untouched" || failed "P: changed by immunizing E:"
unguarded "C: untouched" "$C"

drv settext TForm1 ComboBox#0 'P:\' || failed "type P:\\: $R"
click TForm1 Button:现在免疫
message "$IMMUNIZE_SELECTED_DONE" "immunize typed P:"
guarded "P: plain autorun.inf file replaced by the guard" "$P"

# Cancelling: the program waits for the remove command and reports what
# happened. Where the interpreter cannot remove the inner folder it made
# (Wine's cmd), the guard stays and the message names the drives.
RD_WORKS=$(cat "$TEMPLATE/rd-removes-guard")
# cancelled WHAT SUCCESS_TEXT ROOTS DIR...: the outcome of a cancel of
# guarded roots.
cancelled() {
  local what=$1 done_text=$2 roots=$3 dir root
  shift 3
  if [ "$RD_WORKS" == yes ]; then
    message "$done_text" "$what"
    for dir; do unguarded "$what: $dir" "$dir"; done
    return
  fi
  if ! drv box "$BOX" 20000; then failed "$what: no message ($R)"; return; fi
  local text=$R
  [ "$text" != "$done_text" ] && pass "$what: no success claimed ($text)" || failed "$what: success claimed"
  for root in $roots; do
    case $text in *"$root"*) pass "$what: names $root" ;; *) failed "$what: does not name $root" ;; esac
  done
  dismiss
  for dir; do guarded "$what: guard left whole in $dir" "$dir"; done
}

drv settext TForm1 ComboBox#0 'E:\' || failed "type E:\\: $R"
click TForm1 Button:取消免疫
cancelled "cancel selected E:" "$CANCEL_SELECTED_DONE" 'E:\' "$E"
guarded "P: keeps its guard" "$P"

# All recorded drives: C:, E:, P:; never Q: (beyond P), F: (CD-ROM), G: (network).
click TForm1 Button:全盘免疫
click TForm1 Button:现在免疫
message "$IMMUNIZE_ALL_DONE" "immunize all"
for d in C E P; do
  guarded "$d: after immunize all" "$(eval echo \$$d)"
done
for d in Q F G; do
  unguarded "$d: not treated by immunize all" "$(eval echo \$$d)"
done
click TForm1 Button:取消免疫
cancelled "cancel all" "$CANCEL_ALL_DONE" 'C:\ E:\ P:\' "$C" "$E" "$P"

# Once the inner folders are gone (as the interpreter of Windows removes
# them), cancelling takes the outer folders away and says so.
rmdir "$C"/autorun.inf/* "$E"/autorun.inf/* "$P"/autorun.inf/* 2>/dev/null
click TForm1 Button:取消免疫
message "$CANCEL_ALL_DONE" "cancel all of the outer folders"
for d in C E P; do
  unguarded "$d: after cancel all" "$(eval echo \$$d)"
done
click TForm1 Button:选择磁盘
click TForm1 Button:取消免疫
message "$CANCEL_SELECTED_DONE" "cancel selected E: without a guard"

# AutoRun off and its undo, through the registry editor.
click TForm1 Button:禁止电脑自动运行
click TForm1 Button:现在免疫
message "$AUTORUN_OFF_DONE" "AutoRun off"
same "NoDriveTypeAutoRun after AutoRun off" 0xb5 "$(reg_dword "$POLICIES_KEY" NoDriveTypeAutoRun)"
no_import_files "no import file left after AutoRun off"

click TForm1 Button:取消免疫
message "$AUTORUN_RESTORED" "AutoRun undo"
same "NoDriveTypeAutoRun after the undo" absent "$(reg_dword "$POLICIES_KEY" NoDriveTypeAutoRun)"
no_import_files "no import file left after the undo"

# The about line opens the home page in the browser, with no message.
drv click TForm1 "Static:$ABOUT_TEXT" || failed "click the about line: $R"
no_message 500
for ((i = 0; i < 100; i++)); do
  [ -s "$WORK/prefix/../browser.txt" ] && break
  sleep 0.1
done
address=$(head -n1 "$WORK/browser.txt" 2>/dev/null)
case $address in
  http://* | https://*) pass "about line opens $address" ;;
  *) failed "about line: browser asked for [$address]" ;;
esac
expect "main window usable after the about line" "enabled visible" winstate TForm1
stop_program
