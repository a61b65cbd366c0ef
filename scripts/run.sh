#!/usr/bin/env bash
# Installs what is missing, builds, and starts a note window. Arguments are
# passed to the program (a note file to open).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build/Scrivlet
exec ./scrivlet "$@"
