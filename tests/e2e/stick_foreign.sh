#!/usr/bin/env bash
# What a stick brings that is not what the detection window showed, or not
# the program's own, changes nothing:
#  - a restore list planted on the stick that names places on C: (a folder
#    the undo would hide, a document it would carry off to the stick), or
#    places out of the root, or a link on the stick that leads to C:, or
#    that was written on another volume: 撤销清除 changes nothing on C: and
#    nothing on the stick, not even the list's own lines that would have
#    been fine, and the message names the list and the first path that is
#    not the program's;
#  - the stick swapped after its check: 清除并免疫 checks the drive again
#    first, and when the volume is another one (another serial, with the
#    same files or with others) or its findings differ (the same serial,
#    other files), nothing changes on the stick now in the drive, the list
#    shows its check, and the message asks to look again;
#  - 清除并免疫 on the drive Windows runs from is refused, and nothing
#    there changes.
#
# Wine's mount manager gives a drive the serial written as hex digits in a
# file .windows-serial in its folder, read when the drive is defined (or
# the prefix starts) and kept until it is defined again; without that file
# the serial is the character code of the letter times 2^24 (E:
# 4500-0000). E: is defined anew
# here with a serial of its own, and a swap to another stick defines it
# again, as Windows mounts the new volume.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
source "$E2E_SRC/stick_lib.sh"
e2e_begin stick_foreign
E=$(drive_dir e)
C=$WORK/prefix/drive_c
SERIAL=A11C-E001
printf 'a11ce001\n' >"$E/.windows-serial"
stick_make 'E:\' autorun-worm
start_driver
drv definedrive e removable "$E" || fatal "define E: with its serial: $R"

# What a planted list would reach on C:.
mkdir -p "$C/资料" "$C/users/Public/Documents"
printf 'mine' >"$C/资料/名单.xlsx"
printf 'PK' >"$C/users/Public/Documents/合同.docx"
# A link on the stick to that folder; Wine shows a Unix link to a folder as
# a reparse point (to a file it shows none: the undo cannot see such a link
# under Wine, so none is planted).
ln -s "$C/资料" "$E/链接"

start_program
click TForm1 "Button:$DETECT_BUTTON"
drv wait "$DETECT" 10000 || fatal "the detection window did not come up: $R"
summary_control || fatal "no summary line"
choose 'E:\'

# snapshots SUFFIX: the stick and the places on C: a list names.
snapshots() {
  stick_snapshot 'E:\' "$WORK/e.$1"
  stick_snapshot 'C:\资料' "$WORK/c1.$1"
  stick_snapshot 'C:\users\Public\Documents' "$WORK/c2.$1"
}

STAMP=20261214-153005
RESTORE="E:\\$QUARANTINE_FOLDER\\$STAMP\\$RESTORE_LIST"
# plant SERIAL LINE...: the restore list of a cleaning at STAMP on E:, with
# the header of this release (SERIAL: "卷序列号 ..." as its fourth field)
# or of the earlier one (SERIAL empty); each LINE is KIND|FROM|TO|ATTRIBUTES.
plant() {
  local serial=$1 line kind from to attributes folder=$E/$QUARANTINE_FOLDER/$STAMP
  shift
  mkdir -p "$folder"
  {
    printf '\xef\xbb\xbfMirvatol 恢复清单\tE:\\\t2026-12-14 15:30:05%s\r\n' "${serial:+$'\t'卷序列号 $serial}"
    printf '每行是一项更改：更改、原来的位置、现在的位置、原来的属性，用制表符分开。“撤销清除”按这份清单把每一项改回去。\r\n'
    for line in "$@"; do
      IFS='|' read -r kind from to attributes <<<"$line"
      printf '%s\t%s\t%s\t%s\r\n' "$kind" "$from" "$to" "$attributes"
    done
  } >"$folder/$RESTORE_LIST"
}

# The lists: what | serial | the message's end (a path, or "other" for
# another volume's list) | lines. The stick's own lines that would be fine
# come first: the list is used whole or not at all.
DOC='C:\users\Public\Documents\合同.docx'
PLANTED=(
  "the earlier release's list, paths on C:||C:\\资料|属性|C:\\资料|C:\\资料|0x00000016;移动|E:\\合同.docx|$DOC|0x00000020"
  "a path on C: among the stick's own|$SERIAL|$DOC|属性|毕业论文.doc|毕业论文.doc|0x00000007;移动|合同.docx|$DOC|0x00000020"
  "a path out of the root|$SERIAL|..\\..\\drive_c\\资料|属性|毕业论文.doc|毕业论文.doc|0x00000007;属性|..\\..\\drive_c\\资料|..\\..\\drive_c\\资料|0x00000016"
  "a path in the \\\\?\\ form|$SERIAL|\\\\?\\C:\\资料|属性|\\\\?\\C:\\资料|\\\\?\\C:\\资料|0x00000016"
  "a link on the way|$SERIAL|E:\\链接|属性|毕业论文.doc|毕业论文.doc|0x00000007;属性|链接\\名单.xlsx|链接\\名单.xlsx|0x00000016"
  "another volume's list|1234-ABCD|other|属性|毕业论文.doc|毕业论文.doc|0x00000007"
)
for entry in "${PLANTED[@]}"; do
  IFS='|' read -r what serial offending rest <<<"$entry"
  IFS=';' read -ra lines <<<"$rest"
  rm -rf "${E:?}/$QUARANTINE_FOLDER"
  plant "$serial" "${lines[@]}"
  snapshots before
  if press "$what: undo" "$UNDO_BUTTON"; then
    if [ "$offending" == other ]; then
      same "$what: message" "$(other_volume "$RESTORE" "$serial" 'E:\' "$SERIAL")" "$BOX_TEXT"
    else
      same "$what: message" "$(not_ours "$RESTORE" 'E:\' "$offending")" "$BOX_TEXT"
    fi
  fi
  snapshots after
  unchanged "$what: E:" "$WORK/e.before" "$WORK/e.after"
  unchanged "$what: C:\\资料" "$WORK/c1.before" "$WORK/c1.after"
  unchanged "$what: C:\\users\\Public\\Documents" "$WORK/c2.before" "$WORK/c2.after"
done

# The stick's own lines alone are used, from the latest cleaning by the
# time its folder names: two in the same second, -10 after -9 as numbers
# (as letters -9 would come last). -9 would make autorun.inf read-only
# only; -10 gives 毕业论文.doc the marks it names.
rm -rf "${E:?}/$QUARANTINE_FOLDER"
stick_snapshot 'E:\' "$WORK/e.before"
STAMP=20261214-153005-9
plant "$SERIAL" '属性|autorun.inf|autorun.inf|0x00000001'
STAMP=20261214-153005-10
plant "$SERIAL" '属性|毕业论文.doc|毕业论文.doc|0x00000007'
if press "the stick's own lines: undo" "$UNDO_BUTTON"; then
  same "the stick's own lines: message" "$(undone 'E:\' "E:\\$QUARANTINE_FOLDER\\$STAMP" 0 1)" "$BOX_TEXT"
fi
stick_snapshot 'E:\' "$WORK/e.used"
attributes=$(awk -F'\t' '$1 == "毕业论文.doc" { print $2 }' "$WORK/e.used")
same "the stick's own lines: 毕业论文.doc read-only, hidden and system" 7 "$((${attributes:-0} & 7))"
same "the stick's own lines: autorun.inf as it was" "$(grep $'^autorun.inf\t' "$WORK/e.before")" \
  "$(grep $'^autorun.inf\t' "$WORK/e.used")"

# Stick A afresh.
rm -f "$E/链接"
find "$E" -mindepth 1 ! -name .windows-serial -delete
stick_make 'E:\' autorun-worm

# ---- a stick swapped after its check ----------------------------------------

# refused WHAT FIXTURE: 清除并免疫 on the list as it stands refuses, changes
# nothing on E:, and the list shows E:'s check, the FIXTURE's rows.
refused() {
  stick_snapshot 'E:\' "$WORK/swap.before"
  if press "$1: clean" "$CLEAN_BUTTON"; then
    same "$1: message" "$LOOK_AGAIN" "$BOX_TEXT"
    report_is "$1: the list" "$2" 'E:\'
  fi
  stick_snapshot 'E:\' "$WORK/swap.after"
  unchanged "$1" "$WORK/swap.before" "$WORK/swap.after"
  [ -e "$E/$QUARANTINE_FOLDER" ] && failed "$1: a quarantine folder on E:"
}

check_now "stick A: check" && report_is "stick A" autorun-worm 'E:\'

# The same volume, other files: the folder of E: now holds the shortcut
# worm's stick, and E: keeps its serial.
find "$E" -mindepth 1 ! -name .windows-serial -delete
stick_make 'E:\' shortcut-worm
refused "the same serial, other files" shortcut-worm
read_rows 'E:\'
shown=$(printf '%s\n' "${ROW_PATH[@]}" | LC_ALL=C sort | paste -sd' ')

# another_stick NAME SERIAL FIXTURE: a stick of its own serial in the folder
# NAME, made and snapped.
another_stick() {
  mkdir -p "$WORK/$1"
  printf '%s\n' "$2" >"$WORK/$1/.windows-serial"
  stick_make "$(winpath "$WORK/$1")" "$3"
}

# Another volume with the very same files: E: is defined anew on a copy of
# the shortcut worm's stick with another serial. The program hears of a
# drive that it has already, and checks nothing by itself: the list still
# shows the first stick, and only the serial tells the two apart.
another_stick stick-b b0b00002 shortcut-worm
drv definedrive e removable "$WORK/stick-b" || failed "define E: with stick B: $R"
E=$WORK/stick-b
drv sleep 3000
read_rows 'E:\'
same "B: the list still shows the stick that went" "$shown" "$(printf '%s\n' "${ROW_PATH[@]}" | LC_ALL=C sort | paste -sd' ')"
refused "another serial, the same files" shortcut-worm

# A swap as Windows reports it: E: goes, and comes back with a clean stick
# of another serial. The program checks an arriving stick at once, and
# shows it only when it finds a problem: the clean stick leaves the list as
# it was, with the findings of the stick that went.
another_stick stick-c c0c00003 clean
drv undefinedrive e || failed "take E: away: $R"
drv definedrive e removable "$WORK/stick-c" || failed "define E: with stick C: $R"
E=$WORK/stick-c
drv sleep 3000
choose 'E:\'
read_rows 'E:\'
same "C: the list still shows the stick that went" "$shown" "$(printf '%s\n' "${ROW_PATH[@]}" | LC_ALL=C sort | paste -sd' ')"
refused "another serial, a clean stick" clean

# The drive Windows runs from, with a worm's files in its root: checked,
# never cleaned.
stick_make 'C:\' autorun-worm
stick_snapshot 'C:\RECYCLER' "$WORK/c.before"
before=$(root_view "$C")
choose 'C:\'
if check_now "C:: check" && press "C:: clean" "$CLEAN_BUTTON"; then
  same "C:: message" "$(windows_drive 'C:\' 'C:\windows')" "$BOX_TEXT"
  report_is "C:: the list" autorun-worm 'C:\'
fi
stick_snapshot 'C:\RECYCLER' "$WORK/c.after"
unchanged "C:\RECYCLER" "$WORK/c.before" "$WORK/c.after"
same "C:: nothing changed in the root" "$before" "$(root_view "$C")"

expect "main window usable after the refusals" "enabled visible" winstate TForm1
stop_program
