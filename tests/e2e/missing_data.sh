#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without its data files the game names the missing file and the folder, and exits 1.
set -uo pipefail
game_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$game_dir/tuvak" "$work/"
cd "$work"
./tuvak --headless > out.txt 2> err.txt
status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; exit 1; }
grep -q 'Graphic/MAIN.spr' err.txt || { echo "message does not name the file: $(cat err.txt)"; exit 1; }
grep -qF "$work" err.txt || { echo "message does not name the folder: $(cat err.txt)"; exit 1; }
# A malformed key script is reported with its line number, status 2.
printf '10 ENTER\nbogus line\n' > bad.txt
cp -r "$game_dir"/. "$work/"
./tuvak --headless --script bad.txt > out.txt 2> err.txt
status=$?
[ "$status" -eq 2 ] || { echo "bad script: exit status $status, expected 2"; exit 1; }
grep -q 'bad.txt:2' err.txt || { echo "bad script: no line number: $(cat err.txt)"; exit 1; }
echo "missing data: ok"
