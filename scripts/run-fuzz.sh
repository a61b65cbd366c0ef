#!/usr/bin/env bash
# Builds the note reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of its own and runs it for a
# while. Exits non-zero when the target crashes or fails to build.
#
# Usage: scripts/run-fuzz.sh [seconds]       (default 30)
#
# Environment:
#   SCRIVLET_FUZZ_BUILD  build folder (default <source>/build-fuzz)
set -euo pipefail

seconds=${1:-30}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SCRIVLET_FUZZ_BUILD:-$source_dir/build-fuzz}

say() { echo "run-fuzz: $*" >&2; }

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVLET_FUZZ=ON -DSCRIVLET_TESTS=OFF -DSCRIVLET_BENCH=OFF >/dev/null
ninja -C "$build_dir" fuzz_note_reader >/dev/null

# New inputs go to a corpus kept in the build folder; the seeds stay as they are.
corpus=$build_dir/fuzz-corpus
artifacts=$build_dir/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
say "fuzzing the note reader for ${seconds}s"
if ! "$build_dir/fuzz/fuzz_note_reader" "$corpus" "$source_dir/fuzz/seeds" \
    -dict="$source_dir/fuzz/note_reader.dict" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" -print_final_stats=1 \
    >"$build_dir/fuzz.log" 2>&1; then
  tail -n 60 "$build_dir/fuzz.log" >&2
  say "the note reader crashed; the input is in $artifacts"
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$build_dir/fuzz.log" >&2 || true
say "no crash"
