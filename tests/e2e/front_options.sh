#!/usr/bin/env bash
# The options menu headless: Escape does nothing, a held Enter switches once, the volume
# wraps from 100 % to 0 % and comes round to 75 % after five presses, and BACK TO MAIN MENU
# returns to the menu on OPTIONS (three Downs later QUIT ends the run).
set -euo pipefail
game_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$game_dir" "$work/game"
cd "$work/game"
./tuvak --headless --script "$here/scripts/front_options.txt" --frames 3000 --summary > summary.txt
frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' summary.txt)
[ "$frames" = 820 ] || { echo "expected QUIT at frame 820: $(cat summary.txt)"; exit 1; }

# The pixels of one text line (x 80 to 259), from a capture.
line() { convert "shot$1.bmp" -crop "180x9+80+$2" +repage rgb:- | md5sum | cut -d' ' -f1; }
volume_y=80
for y in 50 60 70 90 100 110; do
  [ "$(line 100 $y)" = "$(line 260 $y)" ] || { echo "line at y $y changed"; exit 1; }
done
[ "$(line 100 $volume_y)" != "$(line 260 $volume_y)" ] || { echo "held Enter did not change VOLUME"; exit 1; }
[ "$(line 260 $volume_y)" != "$(line 420 $volume_y)" ] || { echo "VOLUME stuck at 100 %"; exit 1; }
[ "$(line 420 $volume_y)" != "$(line 100 $volume_y)" ] || { echo "VOLUME went from 100 % to 75 %"; exit 1; }
[ "$(line 100 $volume_y)" = "$(line 580 $volume_y)" ] || { echo "five presses did not come back to 75 %"; exit 1; }
echo "front options: ok"
