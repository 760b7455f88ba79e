#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Level files that fail the check show the tamper screen after START GAME; Enter ends the
# program with status 0 long before the frame limit. Stderr says which file and why.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '10 ENTER\n20\n60 SHOT\n80 ENTER\n90\n' > "$work/keys.txt"

expect_tamper() {  # NAME DIR SAYS
  local name=$1 dir=$2 says=$3
  local status=0 summary
  summary=$(cd "$dir" && ./tuvak --headless --script "$work/keys.txt" --frames 1000 --summary 2> "$work/err.txt") ||
    status=$?
  [ "$status" -eq 0 ] || { echo "$name: exit status $status"; exit 1; }
  grep -qF -- "$says" "$work/err.txt" || { echo "$name: stderr does not say '$says': $(cat "$work/err.txt")"; exit 1; }
  case "$summary" in
    frames=9[0-9]\ *) ;;
    *) echo "$name: did not end on the tamper screen: $summary"; exit 1 ;;
  esac
}

# One changed cell value in the stage 1 map.
cp -r "$game_dir" "$work/cell"
map="$work/cell/data/level1map.dat"
awk 'NR > 1 && !done && match($0, /[0-9]+/) { $0 = substr($0, 1, RSTART - 1) (substr($0, RSTART, RLENGTH) + 1) substr($0, RSTART + RLENGTH); done = 1 } { print }' \
  "$map" > "$map.new"
mv "$map.new" "$map"
! cmp -s "$map" "$game_dir/data/level1map.dat" || { echo "map was not changed"; exit 1; }
expect_tamper "changed cell" "$work/cell" "the level files of stage 1 are not the shipped ones"

# A pick file announcing 30 rows: rejected, never read past the table.
cp -r "$game_dir" "$work/rows"
pick="$work/rows/data/level1pick.dat"
{ printf '9,30\r\n'; for _ in $(seq 31); do printf '1,1,1,1,1,1,1,1,1,1\r\n'; done; } > "$pick"
expect_tamper "30 rows" "$work/rows" "Data/level1pick.dat: found the extent 9,30"
echo "tamper: ok"
