#!/usr/bin/env bash
# The radio buttons: each enables the drive list and the two action buttons
# as designed, from the start state and when moving between them. The Tab
# key walks the usable controls in their tab order; the three radio buttons
# are one group, so once one is checked only that one is a stop.
source "$(dirname "$0")/lib.sh"
e2e_begin radios
RADIOS=(选择磁盘 全盘免疫 禁止电脑自动运行)

# One program start per line: radio:list state,apply state,undo state ...
SEQUENCES=(
  "选择磁盘:enabled,enabled,enabled 全盘免疫:disabled,enabled,enabled 禁止电脑自动运行:disabled,enabled,enabled 选择磁盘:enabled,enabled,enabled 禁止电脑自动运行:enabled,enabled,enabled"
  "全盘免疫:disabled,enabled,enabled 选择磁盘:enabled,enabled,enabled 全盘免疫:disabled,enabled,enabled"
  "禁止电脑自动运行:disabled,enabled,enabled 全盘免疫:disabled,enabled,enabled"
)
for sequence in "${SEQUENCES[@]}"; do
  start_program
  path=start
  for step in $sequence; do
    radio=${step%%:*}
    IFS=, read -r list apply undo <<<"${step#*:}"
    path="$path > $radio"
    click TForm1 "Button:$radio" || continue
    for other in "${RADIOS[@]}"; do
      want=unchecked
      [ "$other" == "$radio" ] && want=checked
      expect "$path: $other" "enabled visible $want" state TForm1 "Button:$other"
    done
    expect "$path: drive list" "$list visible" state TForm1 ComboBox#0
    expect "$path: 现在免疫" "$apply visible unchecked" state TForm1 Button:现在免疫
    expect "$path: 取消免疫" "$undo visible unchecked" state TForm1 Button:取消免疫
  done
  no_message 300
  stop_program
done

# walk WHAT CONTROL...: the Tab key cycles through exactly these controls in
# this order, starting wherever the focus is.
walk() {
  local what=$1 seen=() want=() i start=-1
  shift
  local cycle=("$@")
  local before
  drv focused TForm1 || { failed "$what: $R"; return; }
  before=$R
  for ((i = 0; i <= ${#cycle[@]}; i++)); do
    drv key TForm1 9 || { failed "$what: $R"; return; }
    # Every Tab of a cycle of two or more moves the focus; the emulated
    # program on a loaded machine may take longer than the key's own pause.
    for _ in $(seq 1 30); do
      drv focused TForm1 || { failed "$what: $R"; return; }
      [ "$R" != "$before" ] && break
      sleep 0.1
    done
    before=$R
    seen+=("$R")
  done
  for ((i = 0; i < ${#cycle[@]}; i++)); do
    [ "${cycle[i]}" == "${seen[0]}" ] && start=$i
  done
  if [ $start -lt 0 ]; then
    failed "$what: Tab went to ${seen[0]}"
    return
  fi
  for ((i = 0; i <= ${#cycle[@]}; i++)); do
    want+=("${cycle[(start + i) % ${#cycle[@]}]}")
  done
  same "$what" "${want[*]}" "${seen[*]}"
}
start_program
# Keys go to the active window, and Wine activates a new window through the
# X server, some time after it is shown: longer under load and for the
# emulated program. The walk starts once the window is the active one.
for _ in $(seq 1 100); do
  drv foreground && [[ $R == TForm1:* ]] && break
  sleep 0.1
done
walk "Tab at start" Button:选择磁盘 Button:全盘免疫 Button:禁止电脑自动运行 "Button:<<--快捷电脑配置" "Button:优盘病毒检测-->>"
for radio in "${RADIOS[@]}"; do
  expect "Tab does not choose $radio" "enabled visible unchecked" state TForm1 "Button:$radio"
done
click TForm1 Button:选择磁盘
walk "Tab with a drive to choose" Button:选择磁盘 Button:现在免疫 Button:取消免疫 ComboBox#0 "Button:<<--快捷电脑配置" "Button:优盘病毒检测-->>"
drv focused TForm1
before=$R
drv key TForm1 9
drv key TForm1 9 shift && drv focused TForm1
same "Shift+Tab goes back" "$before" "$R"
stop_program
