#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window among others, under a window manager in Xvfb: it shows the game's icon, and it
# opens where and as large as it was left, also at the next start after that (no creeping by
# the title bar) and after ending in full screen; --scale sets the size but keeps the place;
# a place off every display or a broken file opens it in the middle, the broken file with one
# line naming it.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/game"
fail() { echo "place: $*"; [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid"; echo "game status $?"; }; cat err.txt; exit 1; }
start_window_manager
cd "$work/game"
place_file=data/window.txt

# Starts the game (OPTIONS...) and sets window to its window; finish closes it as a player
# would, through the window manager (Alt+F4), and waits for the game to end.
start() {
  SDL_AUDIODRIVER=dummy ./tuvak --window --frames 36000 "$@" > /dev/null 2> err.txt &
  pid=$!
  window=$(timeout 20 xdotool search --sync --name '^tuvak$' | head -1)
  [ -n "$window" ] || fail "no window appeared"
  sleep 0.7
}
finish() {
  xdotool key alt+F4
  wait "$pid" || fail "the game ended with $?: $(cat err.txt)"
  pid=
}
place() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'; }
centred() {  # WIDTH HEIGHT: the place of a window of that size in the middle of the screen
  local p; p=$(place)
  read -r x y w h <<< "$p"
  [ "$w $h" = "$1 $2" ] && [ $((x - (1280 - w) / 2)) -le 1 ] && [ $((y - (1024 - h) / 2)) -le 30 ] &&
    [ $((y - (1024 - h) / 2)) -ge 0 ]
}

start
centred 960 720 || fail "the first start is not 960 x 720 in the middle: $(place)"
xprop -id "$window" -notype 32c _NET_WM_ICON > icon.txt
xdotool windowsize --sync "$window" 700 525
xdotool windowmove --sync "$window" 50 60
sleep 0.5
left=$(place)
finish
python3 "$here/icon_bmp.py" data/icon.bmp icon.txt || fail "the window does not show data/icon.bmp"
[ "$(grep -v '^#' "$place_file" | tr -d '\r')" = "$left" ] || fail "$place_file holds $(cat "$place_file"), the window was left at $left"

for start_number in 2 3; do
  start
  [ "$(place)" = "$left" ] || fail "start $start_number: the window opened at $(place), it was left at $left"
  finish
done

# Ended in full screen (maximising switches to it), the plain window's place is kept.
start
python3 "$here/wm_state.py" "$window" add _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ
sleep 1
[ "$(place)" = "0 0 1280 1024" ] || fail "maximising did not switch to full screen: $(place)"
finish
[ "$(grep -v '^#' "$place_file" | tr -d '\r')" = "$left" ] || fail "ended in full screen, $place_file holds $(cat "$place_file")"

start --scale 1
read -r x y _ _ <<< "$left"
[ "$(place)" = "$x $y 320 240" ] || fail "--scale 1 opened $(place), expected $x $y 320 240"
finish

printf '5000 5000 640 480\n' > "$place_file"
start
centred 960 720 || fail "a place off the display opened at $(place), expected the middle"
finish

printf '# broken\n12 x 640 480\n' > "$place_file"
start
centred 960 720 || fail "a broken $place_file opened at $(place), expected the middle"
finish
[ "$(grep -c "$place_file:2" err.txt)" -eq 1 ] || fail "no single line naming $place_file:2: $(cat err.txt)"
echo "window place and icon: ok"
