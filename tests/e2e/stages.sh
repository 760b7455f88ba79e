#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every stage's intro: --stage N and START GAME show stage N's intro and, after Enter, its
# play field.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game_dir" "$work/game"
cd "$work/game"
printf '10 ENTER\n20\n60 SHOT\n' > intro.txt
printf '10 ENTER\n20\n60 SHOT\n100 ENTER\n110\n400 SHOT\n' > play.txt
for n in 1 2 3 4 5 6; do
  summary=$(./tuvak --headless --stage "$n" --script intro.txt --frames 120 --summary)
  [ "$summary" = "frames=120 stage=$n lives=3 score=0" ] || { echo "stage $n intro: $summary"; exit 1; }
  mv shot60.bmp "intro$n.bmp"
  ./tuvak --headless --stage "$n" --script play.txt --frames 401 --summary > /dev/null
  mv shot60.bmp "again$n.bmp"
  cmp -s "intro$n.bmp" "again$n.bmp" || { echo "stage $n intro differs between runs"; exit 1; }
  mv shot400.bmp "play$n.bmp"
done
# Six different intros and six different play fields.
[ "$(md5sum intro?.bmp | cut -d' ' -f1 | sort -u | wc -l)" -eq 6 ] || { echo "intros not distinct"; exit 1; }
[ "$(md5sum play?.bmp | cut -d' ' -f1 | sort -u | wc -l)" -eq 6 ] || { echo "play fields not distinct"; exit 1; }
echo "stages: ok"
