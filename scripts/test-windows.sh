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
suite=(timeout --kill-after=30 1200 "$linuxBuild/tests/windows/wine_suite")
export SCRIVLET_WINDOWS_BUILD="$PWD/build-win"
# As the Linux suite's ctest does, a test that fails runs once more, on a
# fresh display and Wine prefix; the failed run's output is still printed
# above the retry, so a flaky test stays visible.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
scripts/with-display.sh "${suite[@]}" 2>&1 | tee "$log" && exit 0
failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\).*/\1/p' "$log" | sort -u | paste -sd: -)
[[ -n "$failed" ]] || exit 1
echo "test-windows: once more: $failed" >&2
scripts/with-display.sh "${suite[@]}" --gtest_filter="$failed"
