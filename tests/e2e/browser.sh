#!/bin/sh
# Stands in for the web browser inside the test prefixes: records the address
# it was asked to open next to the prefix.
printf '%s\n' "$*" >>"${WINEPREFIX:?}/../browser.txt"
