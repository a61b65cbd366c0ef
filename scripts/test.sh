#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero if
# any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

status=0
ctest --test-dir build --output-on-failure -j 2 || status=1
if [[ -x scripts/run-fuzz.sh ]]; then
  bash scripts/run-fuzz.sh 30 || status=1
fi
bash scripts/test-windows.sh || status=1
exit $status
