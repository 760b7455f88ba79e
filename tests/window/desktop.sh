#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window among others, under a window manager in Xvfb: it is named after the program file,
# an argument the game does not know gives one warning line, maximising switches to full
# screen and F11 comes back to the window.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/game"
mv "$work/game/tuvak" "$work/game/walker.bin"
start_window_manager
cd "$work/game"
SDL_AUDIODRIVER=dummy ./walker.bin --window --frames 600 --no-such-option > out.txt 2> err.txt &
pid=$!
fail() { echo "desktop: $*"; exit 1; }

window=$(timeout 20 xdotool search --sync --name '^walker$' | head -1)
[ -n "$window" ] || fail "no window named walker: $(xdotool search --name . getwindowname %@ 2>/dev/null)"
sleep 1
size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
windowed=$(size)
[ "$windowed" != 1280x1024 ] || fail "the window opened full screen"

python3 "$here/wm_state.py" "$window" add _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ
sleep 1
[ "$(size)" = 1280x1024 ] || fail "maximised: $(size), expected full screen"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "maximised but not full screen"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F11
sleep 1
[ "$(size)" = "$windowed" ] || fail "F11 after maximising: $(size), expected the window of $windowed"

wait "$pid" || fail "the game ended with $?: $(cat err.txt)"
[ "$(grep -c 'no-such-option' err.txt)" -eq 1 ] || fail "no single warning for the unknown argument: $(cat err.txt)"
grep -q 'ignoring' err.txt || fail "the warning does not say it is ignored: $(cat err.txt)"
echo "desktop window: ok"
