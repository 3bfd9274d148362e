# Sourced by bench/run.sh and bench/startup.sh, with WINEPREFIX, wine and
# wineserver set: the drives of a benchmark prefix and the virtual display
# the timings run under.

# map_drives FOLDER LETTER...: each letter a drive on a folder of its own
# below FOLDER, A to H removable and I to P fixed. The Wine server reads the
# types when it starts, so it is ended afterwards.
map_drives() {
  local folder=$1 letter type
  shift
  local reg=$folder.reg
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n' >"$reg"
  for letter in "$@"; do
    mkdir -p "$folder/$letter"
    ln -sfn "$folder/$letter" "$WINEPREFIX/dosdevices/$letter:"
    case $letter in [a-h]) type=floppy ;; *) type=hd ;; esac
    printf '"%s:"="%s"\r\n' "$letter" "$type" >>"$reg"
  done
  timeout 60 "$wine" regedit /s "Z:${reg//\//\\}"
  timeout 60 "$wineserver" -k || true
  timeout 60 "$wineserver" -w || true
}

# start_display WORK: a virtual display of our own as DISPLAY; it and the
# Wine server go when the script exits.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  xvfb=$!
  trap 'timeout 30 "$wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  [ -s "$1/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$1/display")
}
