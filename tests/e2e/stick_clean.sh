#!/usr/bin/env bash
# Cleaning a checked stick from the detection window ("清除并免疫"), and
# undoing it ("撤销清除"), on the fixture sticks of sticktool on E:.
#
# For each cleaning the test works out, from the report's rows as they are
# ticked, what the stick must look like afterwards, and holds the stick's
# snapshot to that entry by entry, with attributes, sizes, file write times
# and content hashes:
#  - what a ticked row sends to quarantine, and a plain autorun.inf in the
#    root that has no box (the guard needs that name), is in
#    E:\病毒隔离区\<time>\ under its name plus ".隔离", with plain attributes,
#    its bytes and everything in it unchanged, and nowhere else;
#  - what a ticked row gives back has hidden and system cleared (read-only
#    stays), and the folder whose name cannot be seen is named 恢复的文件;
#  - everything else is as it was, and the guard stands, unless a file
#    autorun.inf is still in the root: the guard would delete it, so there
#    is none, and the message says so;
#  - the restore list, UTF-8 with a byte-order mark, names every change.
# The one message says what was done, and the list shows the check the
# program makes after it. The undo then puts the stick back as it was, but
# for the guard, the quarantine folder with its restore list, and an
# autorun.inf whose place the guard now takes: that one stays in quarantine,
# the message names it and asks to try again once its place is free, and
# the cleaning stays open. A second undo then names it again and changes
# nothing; after an undo that brought everything back it finds nothing to
# undo and changes nothing.
#
# Then the cases around it: rows unticked before cleaning stay as they were;
# a file in a folder that nothing can be taken out of (chattr +i, which not
# even root gets past) is named with its system error while the rest is
# done; and a read-only mount, standing for a stick with its write-protect
# switch on, is refused with one message and nothing changed.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/texts.sh"
source "$E2E_SRC/stick_lib.sh"
e2e_begin stick_clean
E=$(drive_dir e)
P=$(drive_dir p)
E_SERIAL=$(volume_serial E)

# The write-protected stick on P:, an AutoRun worm's, bound read-only onto
# the drive folder before anything of Wine's starts: in the i686 suite each
# Wine start keeps the mounts it found when it started. The clean-up of
# lib.sh takes the mount away.
RO_STICK=$WORK/ro-stick
mkdir -p "$RO_STICK"
stick_make "$(winpath "$RO_STICK")" autorun-worm
mount --bind "$RO_STICK" "$P" && mount -o remount,ro,bind "$P" || fatal "cannot mount a read-only stick on P:"

start_program
click TForm1 "Button:$DETECT_BUTTON"
drv wait "$DETECT" 10000 || fatal "the detection window did not come up: $R"
summary_control || fatal "no summary line"

# The folder made immutable for the case under way.
LOCKED=

# fresh_stick FIXTURE: E: holds the fixture and nothing else.
fresh_stick() {
  if [ -n "$LOCKED" ]; then
    chattr -i "$LOCKED" || fatal "cannot unlock $LOCKED"
    LOCKED=
  fi
  find "$E" -mindepth 1 -delete || fatal "cannot empty E:"
  stick_make 'E:\' "$1"
}

# sorted TEXT...: the texts one a line, sorted; none: no line at all.
sorted() {
  [ "$#" -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort
}

# below PATH FOLDER...: PATH lies in one of the folders.
below() {
  local path=$1 folder
  shift
  for folder in "$@"; do
    [[ $path == "$folder\\"* ]] && return 0
  done
  return 1
}

# clean_case FIXTURE UNTICKED STUCK UNDO SHOT: makes the fixture, checks it,
# unticks the rows UNTICKED (paths separated by ";", {NBSP} for U+00A0),
# makes the folder of STUCK immutable, cleans, and with UNDO undoes twice.
# SHOT names the screenshots of the message and of the window after it.
clean_case() {
  local fixture=$1 what=$1 stuck=$3 undo=$4 shot=$5
  local -a unticked=()
  [ -z "$2" ] || IFS=';' read -ra unticked <<<"${2//\{NBSP\}/$NBSP}"
  [ -z "$2" ] || what+=", ${2//;/ and } unticked"
  [ -z "$stuck" ] || what+=", $stuck stuck"

  fresh_stick "$fixture"
  if [ -n "$stuck" ]; then
    LOCKED=$E/$(dirname "${stuck//\\//}")
    chattr +i "$LOCKED" || fatal "cannot make $LOCKED immutable"
    IMMUTABLE+=("$LOCKED")
  fi
  stick_snapshot 'E:\' "$WORK/before"
  choose 'E:\' || return
  check_now "$what: check" || return
  read_rows 'E:\' || return
  local path i
  for path in "${unticked[@]}"; do
    if row_of "$path" && drv check "$DETECT" "$LIST" "$ROW" 0; then
      ROW_TICK[$ROW]=-
    else
      failed "$what: untick $path: ${R:-no such row}"
    fi
  done

  # What the cleaning must do, from the rows as ticked.
  local -a moves=() shows=() renames=() left=()
  local shortcut_worm= for_guard=
  for i in "${!ROW_PATH[@]}"; do
    path=${ROW_PATH[$i]}
    [ "${ROW_PROBLEM[$i]}" != "$F_WORM_SHORTCUT" ] || shortcut_worm=1
    # A row cleaning leaves alone is only reported: it has no box.
    local leave=0 boxless=0
    [ "${ROW_ADVICE[$i]}" != "$A_LEAVE" ] || leave=1
    [ "${ROW_TICK[$i]}" != none ] || boxless=1
    [ "$leave" == "$boxless" ] ||
      failed "$what: the row of $path, advice ${ROW_ADVICE[$i]}, box [${ROW_TICK[$i]}]"
    if [ "$path" == autorun.inf ] && [ "${ROW_PROBLEM[$i]}" == "$F_AUTORUN_HARMLESS" ]; then
      moves+=("$path")
      for_guard=1
    elif [ "${ROW_TICK[$i]}" != x ] || [ "$path" == "$stuck" ]; then
      left+=("$path")
    else
      case ${ROW_ADVICE[$i]} in
        "$A_QUARANTINE" | "$A_USER_JUDGES") moves+=("$path") ;;
        "$A_GIVE_BACK") shows+=("$path") ;;
        "$A_RENAME") renames+=("$path") ;;
        *) failed "$what: a ticked row with the advice ${ROW_ADVICE[$i]}: $path" ;;
      esac
    fi
  done
  # What lies in a folder that moves goes with it, as a part of it.
  local -a top=()
  for path in "${moves[@]}"; do below "$path" "${moves[@]}" || top+=("$path"); done
  moves=("${top[@]}")
  top=()
  for path in "${shows[@]}"; do below "$path" "${moves[@]}" || top+=("$path"); done
  shows=("${top[@]}")
  local changes=$((${#moves[@]} + ${#shows[@]} + ${#renames[@]})) given_back=$((${#shows[@]} + ${#renames[@]}))
  [ -z "$stuck" ] || changes=$((changes + 1))
  # A file autorun.inf in the root that does not move keeps the guard away.
  local guard=1
  grep -q $'^autorun.inf\t' "$WORK/before" && ! printf '%s\n' "${moves[@]}" | grep -qxF autorun.inf && guard=

  press "$what: clean" "$CLEAN_BUTTON" "${shot:+$shot-message}" || return
  [ -z "$shot" ] || screenshot "$shot" "$DETECT"

  local -a stamps=()
  mapfile -t stamps < <(ls -A "$E/$QUARANTINE_FOLDER" 2>/dev/null)
  if [ "${#stamps[@]}" -ne 1 ]; then
    failed "$what: E:\\$QUARANTINE_FOLDER holds [${stamps[*]}], expected the folder of one cleaning"
    return
  fi
  local stamp=${stamps[0]}
  [[ $stamp =~ ^[0-9]{8}-[0-9]{6}$ ]] && pass "$what: quarantine folder $stamp" ||
    failed "$what: the quarantine folder's name $stamp is no time"
  local q="$QUARANTINE_FOLDER\\$stamp"
  local list="$E/$QUARANTINE_FOLDER/$stamp/$RESTORE_LIST"

  local want got
  want=$(cleaned 'E:\' "${#moves[@]}" "E:\\$q" "$given_back")
  [ -z "$for_guard" ] || want+=$(autorun_for_guard 'E:\')
  if [ -n "$guard" ]; then want+=$GUARD_ON; else want+=$GUARD_SKIPPED; fi
  [ -z "$stuck" ] || want+="$NOT_CHANGED\\nE:\\$stuck（系统错误 N）"
  [ -z "$shortcut_worm" ] || want+=$SHORTCUT_WORM_WARNING$CHECK_THIS_COMPUTER
  # The system's error number is whatever the system gave; the test shows it.
  got=$(sed -E 's/（系统错误 [0-9]+）/（系统错误 N）/g' <<<"$BOX_TEXT")
  same "$what: message" "$want" "$got"
  [ -z "$stuck" ] || log "$what: the stuck file is reported with $(grep -oE '系统错误 [0-9]+' <<<"$BOX_TEXT")"

  local -a ops=() plain=()
  local to op from attributes
  for path in "${moves[@]}"; do
    to="$q\\${path##*\\}$QUARANTINE_SUFFIX"
    ops+=("move|$path|$to")
    plain+=("$to")
  done
  for path in "${shows[@]}"; do ops+=("show|$path|$path"); done
  for path in "${renames[@]}"; do
    if [[ $path == *\\* ]]; then to="${path%\\*}\\$RECOVERED_FOLDER"; else to=$RECOVERED_FOLDER; fi
    ops+=("rename|$path|$to")
  done
  stick_snapshot 'E:\' "$WORK/cleaned"
  tree_view "$WORK/before" "$WORK/before.view"
  tree_after "$WORK/before.view" "$WORK/cleaned.want" "${ops[@]}"
  tree_view "$WORK/cleaned" "$WORK/cleaned.view" "${plain[@]}"
  if [ -n "$guard" ]; then
    guarded "$what: guard" "$E"
    take_below "$WORK/cleaned.view" 'autorun.inf\'
    take "$WORK/cleaned.view" 'autorun.inf\'
  fi
  if [ "$(head -c3 "$list" 2>/dev/null | od -An -tx1 | tr -d ' \n')" == efbbbf ]; then
    # The header names the drive and its serial; each change is a line
    # KIND, FROM, TO, ATTRIBUTES BEFORE, its paths relative to the root.
    same "$what: the restore list's drive and serial" "E:\\"$'\t'"卷序列号 $E_SERIAL" \
      "$(head -n1 "$list" | tr -d '\r' | cut -f2,4)"
    local -a lines=() kind
    for op in "${ops[@]}" ${stuck:+"move|$stuck|$q\\${stuck##*\\}$QUARANTINE_SUFFIX"}; do
      IFS='|' read -r kind from to <<<"$op"
      case $kind in move) kind=移动 ;; show) kind=属性 ;; rename) kind=改名 ;; esac
      attributes=$(P=$from awk -F'\t' '$1 == ENVIRON["P"] || $1 == ENVIRON["P"] "\\" { print $2 }' "$WORK/before")
      lines+=("$kind"$'\t'"$from"$'\t'"$to"$'\t'"$(printf '0x%08X' "$attributes")")
    done
    same "$what: the changes in the restore list" "$(sorted "${lines[@]}")" \
      "$(grep -E $'^(移动|属性|改名)\t' "$list" | tr -d '\r' | LC_ALL=C sort)"
    same "$what: changes in the restore list" "$changes" "$(grep -cE $'^(移动|属性|改名)\t' "$list")"
    # Notepad on Windows XP breaks lines at CR LF only.
    same "$what: restore list lines end in CR LF" "$(wc -l <"$list")" "$(grep -c $'\r$' "$list")"
  else
    failed "$what: no restore list with a byte-order mark at $list"
  fi
  for path in "$q\\$RESTORE_LIST" "$q\\" "$QUARANTINE_FOLDER\\"; do
    take "$WORK/cleaned.view" "$path" || failed "$what: no $path"
  done
  same_tree "$what: the stick after cleaning" "$WORK/cleaned.want" "$WORK/cleaned.view"

  # The check after the cleaning lists only what was left.
  local -a before_rows=("${ROW_PATH[@]}")
  read_rows 'E:\'
  local extra=
  for path in "${ROW_PATH[@]}"; do
    printf '%s\n' "${left[@]}" | grep -qxF -- "$path" || extra+=" $path"
  done
  if [ -n "$extra" ]; then
    failed "$what: the check after cleaning lists what was taken:$extra"
  else
    pass "$what: the check after cleaning lists only what was left (${#ROW_PATH[@]} rows)"
  fi
  [ "${#left[@]}" -gt 0 ] || same "$what: summary after cleaning" "$NO_PROBLEM" "$SUMMARY_TEXT"

  [ -n "$undo" ] || return 0
  press "$what: undo" "$UNDO_BUTTON" || return
  local put_back=${#moves[@]} kept= autorun=
  if printf '%s\n' "${moves[@]}" | grep -qxF autorun.inf; then
    autorun="$q\\autorun.inf$QUARANTINE_SUFFIX"
    put_back=$((put_back - 1))
    kept=$(kept_in_quarantine 'E:\autorun.inf' "E:\\$autorun")$UNDO_TRY_AGAIN
  fi
  same "$what: undo message" "$(undone 'E:\' "E:\\$q" "$put_back" "$given_back")$kept" "$BOX_TEXT"
  stick_snapshot 'E:\' "$WORK/undone"
  tree_view "$WORK/undone" "$WORK/undone.view" ${autorun:+"$autorun"}
  cp "$WORK/before.view" "$WORK/undone.want"
  if [ -n "$guard" ]; then
    guarded "$what: guard after undo" "$E"
    take_below "$WORK/undone.view" 'autorun.inf\'
    take "$WORK/undone.view" 'autorun.inf\'
  fi
  if [ -n "$autorun" ]; then
    # The worm's autorun.inf, kept: its bytes and write time, plain marks.
    take "$WORK/undone.want" autorun.inf
    local original=$TAKEN
    if take "$WORK/undone.view" "$autorun"; then
      same "$what: the kept autorun.inf" "plain"$'\t'"$(cut -f3- <<<"$original")" "$(cut -f2- <<<"$TAKEN")"
    else
      failed "$what: the worm's autorun.inf is not in quarantine after the undo"
    fi
  fi
  # Only an undo that brought everything back closes the cleaning.
  if [ -n "$autorun" ]; then
    same "$what: the restore list stays open" "" "$(cut -f1 "$list" 2>/dev/null | grep -xF 已撤销)"
  else
    same "$what: the restore list marks the undo" 已撤销 "$(tail -n1 "$list" 2>/dev/null | cut -f1)"
  fi
  for path in "$q\\$RESTORE_LIST" "$q\\" "$QUARANTINE_FOLDER\\"; do
    take "$WORK/undone.view" "$path" || failed "$what: no $path after the undo"
  done
  same_tree "$what: the stick after undo" "$WORK/undone.want" "$WORK/undone.view"
  # The check after the undo finds what it found first, but an autorun.inf
  # left in quarantine.
  read_rows 'E:\'
  same "$what: the rows after undo" "$(sorted "${before_rows[@]}" | grep -vxF "${autorun:+autorun.inf}" | paste -sd' ')" \
    "$(sorted "${ROW_PATH[@]}" | paste -sd' ')"

  # A cleaning still open is undone again: what is back stays, and the
  # autorun.inf is named once more; one that is closed has nothing to undo.
  press "$what: second undo" "$UNDO_BUTTON" || return
  if [ -n "$autorun" ]; then
    same "$what: second undo message" "$(undone 'E:\' "E:\\$q" 0 0)$kept" "$BOX_TEXT"
  else
    same "$what: second undo message" "$(nothing_to_undo 'E:\')" "$BOX_TEXT"
  fi
  stick_snapshot 'E:\' "$WORK/undone.again"
  unchanged "$what: second undo" "$WORK/undone" "$WORK/undone.again"
}

# fixture | rows unticked | a file that cannot be moved | undo | screenshots
CASES=(
  "shortcut-worm|||undo|stick-clean"
  "autorun-worm|||undo|"
  "folder-icon|||undo|"
  "fake-bin|||undo|"
  # A quarantine row and a row given back with a new name.
  "shortcut-worm|Photos.lnk;{NBSP}|||stick-clean-unticked"
  # The row of a folder given back, beside the program that stands in for it.
  "folder-icon|工作|||"
  # The worm's autorun.inf unticked stays where it is, and with it in the
  # root there is no guard; the rest comes back in full, and the undo closes
  # the cleaning.
  "autorun-worm|autorun.inf||undo|"
  # The guard needs the name: the autorun.inf of a clean stick, shown
  # without a box, that only sets an icon and a label, goes for it, and the
  # message says why; the undo keeps it in quarantine.
  "clean|||undo|"
  "autorun-worm||RECYCLER\\S-1-5-21-1482476501-1645522239-1417001333-500\\jwgkvsq.vmx||"
)
for entry in "${CASES[@]}"; do
  IFS='|' read -r fixture unticked stuck undo shot <<<"$entry"
  clean_case "$fixture" "$unticked" "$stuck" "$undo" "$shot"
done

# The write-protected stick. Windows marks such a volume read-only
# (FILE_READ_ONLY_VOLUME) and fails the first write with error 19, and the
# program refuses with its write-protect message. Wine shows a read-only
# mount as a writable volume and answers the first write, the quarantine
# folder, with ERROR_ACCESS_DENIED (5): there the refusal names that folder
# and that error. Both end before anything moves.
stick_snapshot 'P:\' "$WORK/ro.before"
if choose 'P:\' && check_now "write-protected P:: check"; then
  if press "write-protected P:: clean" "$CLEAN_BUTTON"; then
    case $BOX_TEXT in
      "$(write_protected 'P:\')" | "$(quarantine_failed "P:\\$QUARANTINE_FOLDER" 5)") pass "write-protected P:: refused: $BOX_TEXT" ;;
      *) failed "write-protected P:: message [$BOX_TEXT]" ;;
    esac
  fi
fi
stick_snapshot 'P:\' "$WORK/ro.after"
unchanged "write-protected P:" "$WORK/ro.before" "$WORK/ro.after"

expect "main window usable after the cleanings" "enabled visible" winstate TForm1
stop_program
