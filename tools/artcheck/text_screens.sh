#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The art review sheet of the text screens: plays the two key scripts beside this file in a
# copy of the game folder, headless, and sets every captured screen side by side in
# text_screens.png (ImageMagick's montage). The copy's high-score table is lowered so that
# the game left alone reaches the name entry.
#   tools/artcheck/text_screens.sh BUILD_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/game" "$work/game"
cp -r "$here/../../content" "$work/content"
printf 'ORVANEK 20\nTUVAK 15\nHOPPER 10\nNIBBLER 5\n' > "$work/content/highscores.txt"
"$build/tools/tuvak_builder" "$work/content" "$work/game"
cd "$work/game"
shots=()
for script in front_screens game_screens; do
  mkdir -p "$work/$script"
  (cd "$work/$script" && cp -r "$work/game/." . &&
   ./tuvak --headless --script "$here/$script.keys" --frames 7000 >/dev/null 2>&1 || true)
  for f in $(ls "$work/$script"/shot*.bmp | sort -V); do shots+=("$f"); done
done
montage "${shots[@]}" -tile 4x -geometry 320x200+4+4 -background '#303030' "$out/text_screens.png"
echo "$out/text_screens.png (${#shots[@]} screens)"
