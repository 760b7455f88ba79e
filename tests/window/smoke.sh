#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real SDL window under Xvfb: it opens, shows the menu, reacts to keys, and QUIT ends
# the program with status 0.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/game"
cd "$work/game"
./tuvak --window --frames 3600 > out.txt 2> err.txt &
pid=$!

window=$(timeout 20 xdotool search --sync --name '^tuvak$' | head -1)
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1

shot() { import -window "$window" "$1"; }
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.6  # one entry's glide takes 25 retraces
}
shot before.png
# The window shows the menu: a picture of many colours, not a blank one.
colours=$(convert before.png -format '%k' info:)
[ "$colours" -gt 16 ] || { echo "window shows only $colours colours"; exit 1; }

press Down
shot after.png
difference=$(compare -metric AE before.png after.png null: 2>&1 || true)
[ "${difference%% *}" != "0" ] || { echo "the picture did not change after Down"; exit 1; }

for _ in 1 2 3 4; do press Down; done
xdotool keydown Return
sleep 0.2
xdotool keyup Return

for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "QUIT did not end the program"; exit 1; fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status: $(cat err.txt)"; exit 1; }
echo "window smoke: ok"
