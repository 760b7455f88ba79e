#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --wav headless: a WAV of exactly 800 frames per retrace, the same bytes from the same
# script, the same summary and screenshots as without it; --help lists it; a broken sound
# data file leaves the game running silently with one line.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game_dir" "$work/game"
cd "$work/game"

./tuvak --help | grep -q -- '--wav FILE' || { echo "--help does not list --wav"; exit 1; }

script="$here/scripts/menu.txt"
./tuvak --headless --script "$script" --frames 3000 --summary --wav one.wav > with1.txt 2> err.txt
# The screenshot's own line is all it says.
! grep -v '^tuvak: screenshot saved as screenshot[0-9]*\.bmp$' err.txt ||
  { echo "unexpected message: $(cat err.txt)"; exit 1; }
mkdir first && mv ./*.bmp first/
./tuvak --headless --script "$script" --frames 3000 --summary --wav two.wav > with2.txt
./tuvak --headless --script "$script" --frames 3000 --summary > without.txt
cmp one.wav two.wav || { echo "the same script gave different WAVs"; exit 1; }
cmp with1.txt without.txt || { echo "sound changed the summary"; exit 1; }
for f in first/*.bmp; do cmp "$f" "$(basename "$f")" || { echo "sound changed $f"; exit 1; }; done

frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' with1.txt)
size=$(stat -c %s one.wav)
[ "$size" -eq $((44 + frames * 800 * 4)) ] || { echo "WAV of $size bytes for $frames retraces"; exit 1; }
[ "$(head -c 4 one.wav)" = "RIFF" ] || { echo "not a RIFF file"; exit 1; }

printf 'TVKSND02' > data/sound.dat
status=0
./tuvak --headless --frames 10 2> err.txt || status=$?
[ "$status" -eq 0 ] || { echo "a broken sound file ended the game with $status"; exit 1; }
[ "$(wc -l < err.txt)" -eq 1 ] && grep -q 'sound.dat: byte 8: the file ends early; playing without sound' err.txt ||
  { echo "unexpected message: $(cat err.txt)"; exit 1; }
echo "sound wav: ok"
