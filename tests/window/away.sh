#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A player who looks away during play finds the quit question waiting: another window taking
# the focus, and the window minimised, each hold Escape in the very retrace the game learns of
# it, nothing moves until the player is back and answers N, and the recording of it plays back
# headless to the same frames, lives and score. The sound waits with the game.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"
start_window_manager

cp -r "$game_dir" "$work/window"
cp -r "$game_dir" "$work/playback"
cd "$work/window"
# The disk driver plays in real time; the WAV keeps what the device asked the game for.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=disk.raw \
  ./tuvak --window --record keys.txt --frames 1200 --summary --wav played.wav > out.txt 2> err.txt &
pid=$!

window=$(timeout 20 xdotool search --sync --name '^tuvak$' | head -1)
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
xdotool windowactivate --sync "$window"
sleep 0.5
press Return 1.5   # START GAME
press Return 1.0   # past the stage's introduction: play runs

# Away by focus: a note of another program takes it.
xmessage -name away -geometry +600+600 "elsewhere" &
note=$!
timeout 10 xdotool search --sync --name '^away$' > /dev/null
sleep 2
kill "$note"
wait "$note" 2>/dev/null || true
xdotool windowactivate --sync "$window"
sleep 0.3
press n 1.0

# Away by minimising.
xdotool windowminimize --sync "$window"
sleep 2
xdotool windowactivate --sync "$window"
sleep 0.3
press n 0.5
press Escape 0.3   # the player's own Escape, so that play ends before a life can be lost
press y 1.0

for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "window run ended with $status: $(cat err.txt)"; exit 1; }

# Before the player's own Escape, each ESC line is a look away, released by the next retrace,
# and the game waited there for the N at least as long as the player was gone.
mapfile -t escapes < <(awk '$2 == "ESC" {print $1}' keys.txt)
[ "${#escapes[@]}" -eq 3 ] || { echo "expected 2 looks away and 1 Escape in the recording:"; cat keys.txt; exit 1; }
escapes=("${escapes[@]:0:2}")
shots=
away=0
for f in "${escapes[@]}"; do
  next=$(awk -v f="$f" '$1 ~ /^[0-9]+$/ && $1 + 0 > f {print; exit}' keys.txt)
  [ "$next" = "$((f + 1))" ] || { echo "Escape at $f not released at once (then: '$next')"; cat keys.txt; exit 1; }
  answer=$(awk -v f="$f" '$1 ~ /^[0-9]+$/ && $1 + 0 > f && $2 == "N" {print $1; exit}' keys.txt)
  [ -n "$answer" ] && [ "$((answer - f))" -ge 100 ] ||
    { echo "no N at least 100 retraces after the look away at $f"; cat keys.txt; exit 1; }
  away=$((away + answer - f))
  # Before the Escape, play; from the retrace after it until the answer, the question, still.
  shots+="$f SHOT"$'\n'"$((f + 2)) SHOT"$'\n'"$((answer - 1)) SHOT"$'\n'
done

# The sound waited too: the disk driver runs on in real time, writing silence while the
# device is paused, and the WAV keeps only what the game was asked for; counted in retraces
# of 800 frames of 4 bytes, the difference is most of the time away.
device=$(($(stat -c %s disk.raw) / 3200))
played=$((($(stat -c %s played.wav) - 44) / 3200))
[ "$((device - played))" -ge $((away * 3 / 4)) ] && [ "$played" -ge $((device / 2)) ] ||
  { echo "of $device retraces of sound the game was asked for $played; away for $away"; exit 1; }

cd "$work/playback"
# The shots go in among the recorded lines; the head sorts first, as frame 0.
{ cat "$work/window/keys.txt"; printf '%s' "$shots"; } | sort -s -n -k1,1 > keys.txt
./tuvak --headless --script keys.txt --summary > summary.txt
window_summary=$(grep '^frames=' "$work/window/out.txt")
[ "$(cat summary.txt)" = "$window_summary" ] ||
  { echo "playback '$(cat summary.txt)' differs from the window's '$window_summary'"; exit 1; }
case "$window_summary" in *"lives=3"*) ;; *) echo "a life was lost: $window_summary"; exit 1 ;; esac
for f in "${escapes[@]}"; do
  answer=$(awk -v f="$f" '$1 ~ /^[0-9]+$/ && $1 + 0 > f && $2 == "N" {print $1; exit}' "$work/window/keys.txt")
  ! cmp -s "shot$f.bmp" "shot$((f + 2)).bmp" || { echo "no question after the Escape at $f"; exit 1; }
  cmp "shot$((f + 2)).bmp" "shot$((answer - 1)).bmp" ||
    { echo "the picture changed while away (retraces $((f + 2)) to $((answer - 1)))"; exit 1; }
done
echo "away: ok (looks away at ${escapes[*]}, $away retraces away; sound: $device retraces from the device, $played asked of the game)"
