#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser page's figures (scripts/build_web.sh builds it): download size, first menu
# frame, frames per second against the native headless build, pictures in build/web-shots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$root/bench/web_speed.py" "$root/build/game/tuvak" "$root/build" "$root" "$root/build/web-shots"
