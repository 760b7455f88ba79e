#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The options menu headless: Escape does nothing, a held Enter switches once, the volume
# wraps from 100 % to 0 % and comes round to 75 % after five presses, and BACK TO MAIN MENU
# returns to the menu on OPTIONS (three Downs later QUIT ends the run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/play_script.sh"
play_script_until_quit "$1" "$here/scripts/front_options.txt" 820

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
