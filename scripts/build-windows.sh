#!/usr/bin/env bash
# Builds the Windows program folder build-win/Scrivlet/ by cross-compiling
# with mingw-w64: installs what is missing, builds Tcl/Tk for Windows (kept
# in a cache, see scripts/build-windows-tk.sh), then Scrivlet.exe and the
# in-process tests of the Windows build (build-win/tests/windows/).
#
#   build-win/Scrivlet/   Scrivlet.exe tcl86.dll tk86.dll zlib1.dll
#                         lib/tcl8.6 lib/tk8.6 lib/tcl8  res/ notes/ help.html
#   build-win/Scrivlet-VERSION-setup.exe
#                         the installer of that folder (cmake/scrivlet.nsi)
#
# Copy that folder to a Windows machine and start Scrivlet.exe there; it
# makes its own folder its working directory. Or run the installer there:
# it installs the same folder for the user, with a Start-menu entry and
# the .scrvlt file type.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows
prefix=$(bash scripts/build-windows-tk.sh)
cmake -S . -B build-win -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DSCRIVLET_WINTK_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win
