#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The menu headless: a key script walks it, saves a screenshot with S and quits; the same
# script gives byte-identical pictures on a second run.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in 1 2; do
  cp -r "$game_dir" "$work/game$run"
  (cd "$work/game$run" && ./tuvak --headless --script "$here/scripts/menu.txt" --frames 3000 --summary \
     > summary.txt)
  # QUIT ends the run by itself, long before the frame limit.
  frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' "$work/game$run/summary.txt")
  [ -n "$frames" ] && [ "$frames" -lt 3000 ] || { echo "run $run did not quit: $(cat "$work/game$run/summary.txt")"; exit 1; }
  ls "$work/game$run"/screenshot*.bmp > "$work/list$run"
  [ "$(wc -l < "$work/list$run")" -eq 1 ] || { echo "expected exactly one screenshot"; exit 1; }
  size=$(stat -c %s "$work/game$run/screenshot1.bmp")
  [ "$size" -eq 65078 ] || { echo "screenshot is $size bytes"; exit 1; }
done

for f in screenshot1.bmp shot10.bmp shot150.bmp shot240.bmp shot400.bmp; do
  cmp "$work/game1/$f" "$work/game2/$f" || { echo "$f differs between runs"; exit 1; }
done
# The pointer moved: the captures before and after the glide differ.
! cmp -s "$work/game1/shot10.bmp" "$work/game1/shot150.bmp" || { echo "menu did not change"; exit 1; }
echo "menu: ok"
