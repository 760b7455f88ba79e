#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what is missing and starts tuvak-scores, the world table's server, on
# 127.0.0.1:PORT (default 8080) with its SQLite database (scores.db) and its work folder
# (scores-work/) in the working folder. The game's page is served below /play/ once
# scripts/build_web.sh has built it. Further arguments go to tuvak-scores.
#   ./scores.sh [PORT] [tuvak-scores options...]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
port=8080
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  port=$1
  shift
fi
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTUVAK_BUILD_BENCH=OFF \
  -DTUVAK_BUILD_SERVER=ON
page=()
[ -f "$root/build/web/index.html" ] && page=(--page "$root/build/web")
exec "$root/build/server/tuvak-scores" --game "$root/build/game" --port "$port" --database sqlite:scores.db \
  --work scores-work "${page[@]}" "$@"
