#!/usr/bin/env bash
# The Windows suite: builds the Windows program folder
# (scripts/build-windows.sh) and the Linux build's wine_suite, then runs it
# on a fresh Xvfb display with openbox. wine_suite makes a throwaway Wine
# prefix, runs the in-process tests of the Windows build there, and drives
# Scrivlet.exe with xdotool (tests/windows/wine_suite.cpp). Exits non-zero
# if any test fails.
#
# SCRIVLET_LINUX_BUILD names the Linux build folder (default: build, the one
# scripts/test.sh makes); its program is the one the round trip compares with.
set -euo pipefail
cd "$(dirname "$0")/.."
linuxBuild=${SCRIVLET_LINUX_BUILD:-build}

bash scripts/build-windows.sh
cmake -S . -B "$linuxBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linuxBuild" --target scrivlet wine_suite
# A hung Wine must not hold the run for ever.
SCRIVLET_WINDOWS_BUILD="$PWD/build-win" \
  exec scripts/with-display.sh timeout --kill-after=30 1200 "$linuxBuild/tests/windows/wine_suite"
