#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A gamepad in the window: a virtual pad (TUVAK_VIRTUAL_PAD plays pad/pad.txt) moves the
# menu's pointer with the d-pad and the stick, starts a game, answers the quit question N
# and then Y, is unplugged while a button is held and plugged in again, and chooses QUIT.
# The keys it held are recorded exactly as pad/keys.txt says, and the recording played back
# headless gives the window's summary.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/game"
start_window_manager
fail() { echo "pad: $*"; exit 1; }
cd "$work/game"

status=0
TUVAK_VIRTUAL_PAD="$here/pad/pad.txt" SDL_AUDIODRIVER=dummy \
  ./tuvak --window --frames 3000 --summary --record pad.keys > window.txt 2> err.txt || status=$?
[ "$status" -eq 0 ] || fail "the game ended with $status: $(cat err.txt)"
# Only the key lines: the recording's head (stage, table) and its END line are another test's.
diff <(grep -v '^#' "$here/pad/keys.txt") <(grep -Ev '^(#|STAGE |PLACE )| END$' pad.keys) ||
  fail "the pad held other keys than pad/keys.txt says (above: expected <, recorded >)"
# QUIT chosen at the last press of A, long before the frame limit.
grep -q '^frames=1250 stage=1 ' window.txt || fail "the game did not end by QUIT at retrace 1250: $(cat window.txt)"
grep -Eq 'score=[1-9]' window.txt || fail "no game was played: $(cat window.txt)"

rm -rf "$work/replay"
cp -r "$game_dir" "$work/replay"
(cd "$work/replay" && ./tuvak --headless --script "$work/game/pad.keys" --frames 3000 --summary > summary.txt)
cmp -s window.txt "$work/replay/summary.txt" ||
  fail "the recording plays back as $(cat "$work/replay/summary.txt"), the window ended $(cat window.txt)"
echo "gamepad: ok ($(cat window.txt))"
