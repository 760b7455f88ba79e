#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sound in the real window under Xvfb: the disk driver receives the menu's tune (and --wav
# keeps what the device played); the dummy driver and a driver that cannot open leave the
# game running silently with one line on standard error, the sound library's own lines quieted.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
# shellcheck source=support/session.sh
source "$(dirname "$0")/support/session.sh"

cp -r "$game_dir" "$work/game"
cd "$work/game"

# 90 retraces: one and a half seconds of the menu.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=disk.raw ./tuvak --window --frames 90 --wav played.wav 2> err.txt
# The disk driver announces itself with its own CRITICAL lines; nothing else is said.
if grep -v '^CRITICAL:' err.txt; then echo "disk driver: unexpected message"; exit 1; fi
raw=$(stat -c %s disk.raw)
# At 48 kHz stereo 16-bit, a second is 192000 bytes; the device ran for most of the run.
[ "$raw" -gt 96000 ] || { echo "disk driver got only $raw bytes"; exit 1; }
wav=$(stat -c %s played.wav)
[ "$wav" -gt 96044 ] || { echo "the WAV kept only $wav bytes"; exit 1; }
# The menu's tune starts with the menu: most of what the device took is sound, not zeros.
loud=$(tr -d '\000' < disk.raw | wc -c)
[ "$loud" -gt $((raw / 2)) ] || { echo "disk driver: only $loud of $raw bytes are not zero"; exit 1; }
loud=$(tail -c +45 played.wav | tr -d '\000' | wc -c)
[ "$loud" -gt $(((wav - 44) / 2)) ] || { echo "the WAV: only $loud of $((wav - 44)) bytes are not zero"; exit 1; }

# ALSA with a device it cannot find writes lines of its own, which the game quiets.
for driver in dummy no-such-driver alsa; do
  status=0
  SDL_AUDIODRIVER=$driver AUDIODEV=tuvak-no-such-device ./tuvak --window --frames 30 2> err.txt || status=$?
  [ "$status" -eq 0 ] || { echo "$driver: exit status $status"; exit 1; }
  lines=$(wc -l < err.txt)
  [ "$lines" -eq 1 ] || { echo "$driver: expected one line, got: $(cat err.txt)"; exit 1; }
  grep -q '^tuvak: no sound: ' err.txt || { echo "$driver: unexpected message: $(cat err.txt)"; exit 1; }
  echo "$driver: $(cat err.txt)"
done
echo "window sound: ok"
