#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The instruction pages headless: Left and Right turn one page per press and stop at pages
# 1 and 7, both together apply Right then Left, Space, Up and Down do nothing, Escape
# leaves. Then Escape does nothing on the high-score table and closes the credits: only
# then does the script's last Enter land on QUIT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/play_script.sh"
play_script_until_quit "$1" "$here/scripts/front_pages.txt" 660

# The pages do not move, so the same page gives the same capture.
page() { tail -c 64000 "shot$1.bmp" | md5sum | cut -d' ' -f1; }
same() { [ "$(page "$1")" = "$(page "$2")" ] || { echo "captures $1 and $2 differ: $3"; exit 1; }; }
differ() { [ "$(page "$1")" != "$(page "$2")" ] || { echo "captures $1 and $2 are the same: $3"; exit 1; }; }
same 100 120 "Left on page 1"
differ 100 140 "Right from page 1"
same 140 160 "Left and Right together on page 2"
differ 140 220 "five Rights from page 2"
same 220 240 "Right on page 7"
differ 220 260 "Left and Right together on page 7"
same 260 290 "Space, Up and Down"
differ 430 600 "the table and the credits"
echo "front pages: ok"
