#!/usr/bin/env bash
# Builds the Release game and benchmarks when needed, then runs the benchmarks; arguments
# pass through to them (e.g. --benchmark_filter=frame).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
exec "$root/build/bench/tuvak_bench" "$@"
