#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A session recorded in the real window plays back headless to the same pictures: the
# screenshot taken with S in the window and the one the playback takes are the same bytes.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/window"
cp -r "$game_dir" "$work/playback"
cd "$work/window"
./tuvak --window --record keys.txt --frames 3600 > out.txt 2> err.txt &
pid=$!

window=$(timeout 20 xdotool search --sync --name '^tuvak$' | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep "${2:-0.6}"
}
press Down
press Down
press Return 1.0     # OPTIONS
press Return         # GAME SPEED: SLOW
press Down
press Return         # PALETTE: BRIGHT
press s 0.3          # no screenshot key here: S does nothing on this screen
for _ in 1 2 3 4 5; do press Down; done
press Return 1.0     # BACK TO MAIN MENU
press s              # screenshot1.bmp of the menu in the bright palette
for _ in 1 2 3; do press Down; done
press Return         # QUIT

for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "window run ended with $status: $(cat err.txt)"; exit 1; }
[ -f screenshot1.bmp ] || { echo "no screenshot in the window run"; cat keys.txt; exit 1; }

cd "$work/playback"
./tuvak --headless --script "$work/window/keys.txt" --frames 20000 --summary > summary.txt
cmp screenshot1.bmp "$work/window/screenshot1.bmp" || { echo "playback differs"; cat "$work/window/keys.txt"; exit 1; }
frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' summary.txt)
[ "$frames" -lt 20000 ] || { echo "playback did not quit: $(cat summary.txt)"; exit 1; }
echo "record and playback: ok"
