#!/usr/bin/env bash
# Checks the Windows cross build end to end: builds hello_tk.exe with the
# mingw-w64 toolchain against the cross-built Tcl/Tk, installs it as a
# Windows program folder inside a throwaway Wine prefix, and runs it there on
# a fresh Xvfb display with openbox. Passes when the window appears, typing
# sent with xdotool reaches the text widget, and Tcl and Tk took their
# scripts from the program folder.
#
# Two program folder layouts are checked:
#   C:\Scrivlet\            hello_tk.exe tcl86.dll tk86.dll zlib1.dll, lib\tcl8.6 lib\tk8.6 lib\tcl8
#                           (the program points Tcl at lib\tcl8.6 beside the exe)
#   C:\ScrivletBin\bin\     hello_tk.exe and the DLLs, with ..\lib\tcl8.6 ..\lib\tk8.6 ..\lib\tcl8
#                           (Tcl's own search, no help from the program)
# The Z: drive (Wine's view of /) is removed first, so nothing can be found
# through the build machine's paths compiled into the DLLs.
#
#   tests/windows/run-hello-tk.sh          (BUILD_DIR overrides build-wintk)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-wintk}
title=scrivlet-hello-tk

if [[ "${1:-}" != --on-display ]]; then
  prefix=$("$root/scripts/build-windows-tk.sh")
  cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DSCRIVLET_WINTK_PREFIX="$prefix" >/dev/null
  cmake --build "$build"
  exec "$root/scripts/with-display.sh" "$0" --on-display
fi

say() { echo "run-hello-tk: $*" >&2; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
WINEPREFIX=$(mktemp -d /tmp/scrivlet-wine.XXXXXX)
export WINEPREFIX
wineserverStarted=0
cleanup() {
  if [[ $wineserverStarted == 1 ]]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

t0=$(now)
wineboot --init >/dev/null 2>&1
wineserverStarted=1
wineserver -w
say "new Wine prefix ready in $(since "$t0") s: $WINEPREFIX"
rm "$WINEPREFIX/dosdevices/z:"

drive=$WINEPREFIX/drive_c
cmake --install "$build" --prefix "$drive/Scrivlet" >/dev/null
mkdir -p "$drive/ScrivletBin/bin"
cp "$drive/Scrivlet"/*.exe "$drive/Scrivlet"/*.dll "$drive/ScrivletBin/bin/"
cp -r "$drive/Scrivlet/lib" "$drive/ScrivletBin/"

failures=0
check() { # description, command...
  local what=$1; shift
  if "$@"; then say "ok: $what"; else say "FAILED: $what"; failures=$((failures + 1)); fi
}

# Starts the program in its folder, waits for its window, types into it and
# checks what it printed. Arguments: folder (under drive_c), expected
# tcl_library, extra program arguments.
runTyping() {
  local folder=$1 library=$2; shift 2
  local out=$WINEPREFIX/out.txt err=$WINEPREFIX/err.txt
  local start pid wid="" waited
  say "--- C:\\${folder//\//\\}\\hello_tk.exe 8 $*"
  start=$(now)
  (cd "$drive/$folder" && exec wine hello_tk.exe 8 "$@" >"$out" 2>"$err") &
  pid=$!
  for _ in $(seq 300); do # up to 30 s; a new display's first Wine window is slow
    wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [[ -n "$wid" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  waited=$(since "$start")
  if [[ -z "$wid" ]]; then
    say "FAILED: no window named $title after $waited s"
    sed 's/^/  stderr: /' "$err" >&2
    failures=$((failures + 1))
    wait "$pid" || true
    return
  fi
  say "window $wid ($(xdotool getwindowgeometry "$wid" | sed -n 's/ *Geometry: //p')) after $waited s"
  xdotool windowactivate --sync "$wid"
  xdotool type --delay 40 "hello wine"
  local status=0
  wait "$pid" || status=$?
  sed -i 's/\r$//' "$out" "$err" # the Windows console writes CRLF
  sed 's/^/  stdout: /' "$out" >&2
  [[ -s "$err" ]] && sed 's/^/  stderr: /' "$err" >&2
  check "exit status 0" test "$status" -eq 0
  check "typing reached the text widget" grep -qx 'typed hello wine' "$out"
  check "tcl_library is $library/tcl8.6" grep -qx "tcl_library $library/tcl8.6" "$out"
  check "tk_library is $library/tk8.6" grep -qx "tk_library $library/tk8.6" "$out"
  check "msgcat module found" grep -q '^msgcat [0-9]' "$out"
  check "system encoding is the ANSI code page" grep -Eqx 'encoding (cp[0-9]+|utf-8)' "$out"
}

runTyping Scrivlet C:/Scrivlet/lib
runTyping ScrivletBin/bin C:/ScrivletBin/lib --tcl-search-only

# Without the program's pointer, Tcl does not look in lib\ beside the exe.
say "--- C:\\Scrivlet\\hello_tk.exe 1 --tcl-search-only (expected to fail)"
status=0
(cd "$drive/Scrivlet" && wine hello_tk.exe 1 --tcl-search-only >/dev/null 2>"$WINEPREFIX/err.txt") || status=$?
sed -i 's/\r$//' "$WINEPREFIX/err.txt"
head -n 2 "$WINEPREFIX/err.txt" | sed 's/^/  stderr: /' >&2
check "flat folder without the pointer fails in Tcl_Init" grep -q '^hello_tk: Tcl_Init failed' "$WINEPREFIX/err.txt"

if ((failures)); then
  say "$failures check(s) failed"
  exit 1
fi
say "all checks passed"
