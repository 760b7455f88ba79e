#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release game and benchmarks when needed, then runs the benchmarks; arguments
# pass through to them (e.g. --benchmark_filter=frame). soak_repeated_games plays a million
# headless frames of whole games and prints the memory after the first game and the last.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DTUVAK_BUILD_BENCH=ON
# The browser page's figures, when scripts/build_web.sh has built it.
[ -f "$root/build/web/index.html" ] && "$root/bench/web_speed.sh"
exec "$root/build/bench/tuvak_bench" "$@"
