#!/usr/bin/env bash
# At 144 DPI every window and control is 1.5 times its designed size and
# place, the secondary windows as first opened; on the test's 1280-pixel-wide
# screen the detection window, designed at (737, 175), would reach past the
# right edge there, and every window stays inside the work area instead. The
# detection window then lies over the main window, which it belongs to: the
# banner is looked at before it opens.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/layout.sh"
e2e_begin hidpi
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
start_program
expect "system DPI" 144 dpi
banner_shown 144
screenshot main-window-144dpi TForm1
open_secondary_windows
check_layout 144 Windows
within_work_area "at 144 DPI"
drv front TJianCeForm
drv sleep 300
import -display "$DISPLAY" -window root "$SHOTS/screen-144dpi.png" 2>>"$WORK/import.log" ||
  failed "screenshot of the screen at 144 DPI"
stop_program
