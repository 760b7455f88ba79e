#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A session played in the real window from stage 3 and closed mid-game is recorded; the
# recording alone, played back headless twice in a fresh game folder with no --frames, ends by
# itself with the window session's summary and screenshot both times and leaves the folder's
# table file as it was.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/window"
cp -r "$game_dir" "$work/fresh"
start_window_manager
cd "$work/window"
SDL_AUDIODRIVER=dummy ./tuvak --window --stage 3 --record "$work/stage3.rec" --summary > summary.txt 2> err.txt &
pid=$!
fail() { echo "recording alone: $*"; [ -f "$work/stage3.rec" ] && tail -5 "$work/stage3.rec"; exit 1; }

window=$(timeout 20 xdotool search --sync --name '^tuvak$' | head -1)
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
press() {
  xdotool keydown "$1"
  sleep "${3:-0.15}"
  xdotool keyup "$1"
  sleep "${2:-0.6}"
}
press Return 1.5     # START GAME
press Return 1.0     # past the stage intro
press Right 0.3 1.0
press Left 0.3 0.8
press s 0.5          # screenshot1.bmp, mid-game
press Right 0.5 0.6
xdotool key alt+F4   # the window manager closes the window

for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the window session ended with $status: $(cat err.txt)"
grep -qx 'STAGE 3' "$work/stage3.rec" || fail "the recording does not name stage 3"
[ "$(grep -c '^PLACE [1-4] ' "$work/stage3.rec")" -eq 4 ] || fail "the recording holds no table of four places"
tail -1 "$work/stage3.rec" | grep -qx '[0-9]* END' || fail "the recording does not end with an END line"
grep -q ' stage=3 ' summary.txt || fail "the window session was not in stage 3: $(cat summary.txt)"
[ -f screenshot1.bmp ] || fail "no screenshot in the window session"

cd "$work/fresh"
cp data/hs.DAT "$work/hs.before"
for run in 1 2; do
  timeout 120 ./tuvak --headless --script "$work/stage3.rec" --summary > "summary$run.txt" 2> "err$run.txt" ||
    fail "playback $run ended with $?: $(cat "err$run.txt")"
  ! grep -q 'ran out' "err$run.txt" || fail "playback $run ran until its keys ran out"
  cmp -s "summary$run.txt" "$work/window/summary.txt" ||
    fail "playback $run: $(cat "summary$run.txt"), the window session: $(cat "$work/window/summary.txt")"
  # The second playback numbers its screenshot on from the first one's.
  cmp -s "screenshot$run.bmp" "$work/window/screenshot1.bmp" || fail "playback $run's screenshot differs"
done
cmp -s data/hs.DAT "$work/hs.before" || fail "the playbacks changed the folder's table file"
echo "recording alone: ok ($(cat summary1.txt), twice)"
