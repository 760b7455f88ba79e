#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz, then runs each for SECONDS (default 60), seeded from fuzz/corpus/TARGET/.
# Prints the executions of each target; fails when any target finds a fault, and leaves the
# input that shows it and the log in build-fuzz/findings/.
#   ./fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
seconds=${1:-60}

scripts/setup.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUVAK_FUZZ=ON

# Each target works in a scratch copy of the game folder; one that crashes leaves it behind.
export TMPDIR=$root/build-fuzz/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

found=0
for seeds in "$root"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  # Absolute paths: the targets change their working directory.
  findings=$root/build-fuzz/findings/$target
  corpus=$root/build-fuzz/corpus/$target
  # New inputs go to the build folder's corpus; the repository's seeds stay as they are.
  mkdir -p "$corpus" "$findings"
  log=$findings.log
  status=0
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" \
    >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    printf '%-14s %10s executions, no finding\n' "$target" "${executions:-?}"
  else
    found=1
    printf '%-14s FINDING (status %s), see %s\n' "$target" "$status" "$log"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 8 | sed 's/^/    /'
  fi
done
exit "$found"
