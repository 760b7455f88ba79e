#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A joystick SDL knows no layout for (a virtual one of unknown type, pad_plain/pad.txt):
# played with the plain layout and named in one line; controls.txt maps another of its
# buttons; a gamecontrollerdb.txt in the game folder gives it a layout of its own.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

fail() { echo "pad_plain: $*"; exit 1; }

# Plays pad.txt in a fresh game folder holding the files named, and leaves the keys recorded
# in $work/keys.txt (key lines only) and stderr in $work/err.txt.
play_pad() {
  rm -rf "$work/game"
  cp -r "$game_dir" "$work/game"
  for file in "$@"; do cp "$work/$file" "$work/game/$file"; done
  (cd "$work/game" && TUVAK_VIRTUAL_PAD="$here/pad_plain/pad.txt" SDL_AUDIODRIVER=dummy \
    ./tuvak --window --frames 700 --summary --record pad.keys > "$work/summary.txt" 2> "$work/err.txt") ||
    fail "the game ended with an error: $(cat "$work/err.txt")"
  grep -Ev '^(#|STAGE |PLACE )| END$' "$work/game/pad.keys" | tr '\n' ' ' > "$work/keys.txt"
}

play_pad
grep -q 'the pad "virtual joystick" (.*) has no known layout' "$work/err.txt" ||
  fail "no line names the unknown pad: $(cat "$work/err.txt")"
[ "$(grep -c 'no known layout' "$work/err.txt")" -eq 1 ] || fail "the unknown pad is named more than once"
expected="150 DOWN 160 200 UP 210 240 ENTER 250 600 ESC 610 650 N 660 "
[ "$(cat "$work/keys.txt")" = "$expected" ] || fail "plain layout: recorded '$(cat "$work/keys.txt")', expected '$expected'"
# START GAME was chosen: a game holds its three lives (the menu shows none).
grep -q ' lives=3 ' "$work/summary.txt" || fail "no game was started: $(cat "$work/summary.txt")"

printf '# the seventh button starts\njoy 7 = ENTER\njoy 3 = NONE\nbad line\n' > "$work/controls.txt"
play_pad controls.txt
expected="150 DOWN 160 200 UP 210 240 ENTER 250 400 ENTER 410 600 ESC 610 "
[ "$(cat "$work/keys.txt")" = "$expected" ] || fail "controls.txt: recorded '$(cat "$work/keys.txt")', expected '$expected'"
grep -q 'controls.txt:4: found no' "$work/err.txt" || fail "the bad line of controls.txt is not named: $(cat "$work/err.txt")"

guid=$(sed -n 's/.*virtual joystick" (\([0-9a-f]*\)).*/\1/p' "$work/err.txt" | head -1)
[ -n "$guid" ] || fail "no GUID in the pad's line"
# Its button 7 is this layout's A; its button 1 is nothing.
echo "$guid,virtual joystick,a:b6,b:b1,x:b2,y:b3,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,platform:Linux," \
  > "$work/gamecontrollerdb.txt"
play_pad gamecontrollerdb.txt
grep -q 'no known layout' "$work/err.txt" && fail "the pad is still unknown with gamecontrollerdb.txt: $(cat "$work/err.txt")"
expected="150 DOWN 160 200 UP 210 400 ENTER 410 600 ESC 610 650 N 660 "
[ "$(cat "$work/keys.txt")" = "$expected" ] || fail "gamecontrollerdb.txt: recorded '$(cat "$work/keys.txt")', expected '$expected'"
# A pipe in its place is named and left alone, never waited on: the window still opens.
rm -rf "$work/game"; cp -r "$game_dir" "$work/game"; mkfifo "$work/game/gamecontrollerdb.txt"
(cd "$work/game" && SDL_AUDIODRIVER=dummy timeout 60 ./tuvak --window --frames 100 --summary \
  > "$work/summary.txt" 2> "$work/err.txt") || fail "gamecontrollerdb.txt a pipe: $(cat "$work/err.txt")"
grep -q 'gamecontrollerdb.txt: is not a plain file' "$work/err.txt" ||
  fail "gamecontrollerdb.txt a pipe is not named: $(cat "$work/err.txt")"
echo "plain joystick: ok"
