#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what is missing and starts the game; arguments pass through to the game.
# ./play.sh --web [PORT] builds the browser page into build/web and serves it on 127.0.0.1,
# compressed.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --web ]; then
  port=${2:-8000}
  "$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTUVAK_BUILD_BENCH=OFF
  "$root/scripts/build_web.sh" "$root/build"
  echo "The game is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 "$root/scripts/serve_web.py" "$root/build/web" "$port"
fi
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTUVAK_BUILD_BENCH=OFF
cd "$root/build/game"
exec ./tuvak "$@"
