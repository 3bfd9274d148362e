#!/usr/bin/env bash
# At 144 DPI every window and control is 1.5 times its designed size and
# place, the secondary windows as first opened.
source "$(dirname "$0")/lib.sh"
source "$E2E_SRC/layout.sh"
e2e_begin hidpi
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
start_program
expect "system DPI" 144 dpi
open_secondary_windows
check_layout 144 Windows
banner_shown 144
screenshot main-window-144dpi TForm1
stop_program
