#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Even pixels at a size that is no whole multiple: in a 1000x700 window every column and
# every row of the page is drawn the same width within 0.1 pixel, and no edge blends over
# more than one pixel. A --scale too large for the 1280x1024 screen opens the largest window
# that fits, with one line saying so.
set -euo pipefail
stripes=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/session.sh
source "$here/../support/session.sh"
cd "$work"

for axis in columns rows; do
  "$stripes" "$axis" 100000 > out.txt 2> err.txt &
  pid=$!
  window=$(timeout 20 xdotool search --sync --name '^stripes$' | head -1)
  [ -n "$window" ] || { echo "no window appeared: $(cat err.txt)"; exit 1; }
  xdotool windowsize --sync "$window" 1000 700
  sleep 0.5
  import -window "$window" "$axis.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  shot_size=$(identify -format '%wx%h' "$axis.png")
  [ "$shot_size" = "1000x700" ] || { echo "the window is $shot_size, not 1000x700"; exit 1; }
  convert "$axis.png" -colorspace gray -depth 8 "gray:$axis.raw"
  # The picture is the largest 4:3 box in the window: 933 x 700.
  if [ "$axis" = columns ]; then size=933 lines=320; else size=700 lines=200; fi
  python3 "$here/measure_stripes.py" "$axis.raw" 1000 700 "$axis" "$size" "$lines"
done

"$stripes" columns 60 5 > out.txt 2> err.txt &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^stripes$' | head -1)
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
wait "$pid" || true
pid=
[ "$size" = "1280x960" ] || { echo "--scale 5 opened ${size}, not 1280x960"; exit 1; }
[ "$(grep -c 'scale' err.txt)" -eq 1 ] && grep -q -- '--scale 5 does not fit .*--scale 4' err.txt ||
  { echo "no one line about --scale 5: $(cat err.txt)"; exit 1; }
echo "even pixels: ok"
