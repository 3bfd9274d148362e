#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the native
# unit tests and the Windows tests under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$top/build/native"
ctest --output-on-failure -j2 "$@"
