#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero if
# any test fails.
#
#   scripts/test.sh            everything CI runs: the Linux suite, a short
#                              fuzzing run and the Windows suite under Wine
#   scripts/test.sh --linux    the Linux suite alone, the fast local loop
set -euo pipefail
cd "$(dirname "$0")/.."
linuxOnly=0
case "${1:-}" in
  --linux) linuxOnly=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--linux]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

status=0
# The GUI tests drive real X servers, window managers and compositors with
# real input; on a loaded machine one of them can lose a race with the
# window manager. A failing test file runs once more; the failed run's
# output is still printed above the retry, so a flaky test stays visible.
ctest --test-dir build --output-on-failure -j 2 --repeat until-pass:2 || status=1
((linuxOnly)) && exit $status
if [[ -x scripts/run-fuzz.sh ]]; then
  bash scripts/run-fuzz.sh 30 || status=1
fi
bash scripts/test-windows.sh || status=1
exit $status
