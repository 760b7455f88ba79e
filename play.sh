#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what is missing and starts the game; arguments pass through to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTUVAK_BUILD_BENCH=OFF
cd "$root/build/game"
exec ./tuvak "$@"
