#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every front-end screen opened from the menu headless: the high-score table, the options,
# the instructions on pages 2 and 6 and the credits are captured, each returns to the menu,
# and QUIT ends the run on the frame the script chose.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/play_script.sh"
play_script_until_quit "$1" "$here/scripts/front_screens.txt" 810

shots=(shot100.bmp shot220.bmp shot490.bmp shot580.bmp shot700.bmp shot760.bmp)
for f in "${shots[@]}"; do
  [ "$(stat -c %s "$f")" -eq 65078 ] || { echo "$f is not a capture"; exit 1; }
done
distinct=$(for f in "${shots[@]}"; do tail -c 64000 "$f" | md5sum; done | sort -u | wc -l)
[ "$distinct" -eq ${#shots[@]} ] || { echo "only $distinct distinct pictures among ${shots[*]}"; exit 1; }
echo "front screens: ok"
