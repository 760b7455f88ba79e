#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A game left alone after its intro loses every life: game over within 30000 frames.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game_dir" "$work/game"
cd "$work/game"
printf '10 ENTER\n20\n100 ENTER\n110\n' > alone.txt
summary=$(./tuvak --headless --script alone.txt --frames 30000 --summary)
case "$summary" in
  *" stage=1 lives=0 "*) echo "game over: ok ($summary)" ;;
  *) echo "no game over: $summary"; exit 1 ;;
esac
