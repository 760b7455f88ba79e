#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A recording plays back alone: a whole game that ends with a new high score, recorded, is
# played back in another folder holding another table. The playback enters the name into the
# table the recording started with (its table screen shows what the recorded session's did),
# ends by itself on the END line, and leaves that folder's table file as it was.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
replays=$(cd "$(dirname "$0")/../replays" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "recording: $*"; exit 1; }

cp -r "$game_dir" "$work/recorded"
cp -r "$game_dir" "$work/played"
# The game's length comes from the replay table; the table screen after the name entry,
# shown until the last ENTER leaves it, is shot in both runs.
frames=$(awk '$1 == "game.keys" { for (i = 2; i < NF; ++i) if ($i == "--frames") print $(i + 1) }' "$replays/expected.txt")
last_enter=$(awk '$2 == "ENTER" { f = $1 } END { print f }' "$replays/game.keys")
[ -n "$frames" ] && [ -n "$last_enter" ] || fail "no frame count or no ENTER for game.keys"
shot=$((last_enter - 9))
awk -v e="$last_enter" -v s="$shot" '$1 == e && $2 == "ENTER" { print s " SHOT" } { print }' \
  "$replays/game.keys" > "$work/game_shot.keys"
cd "$work/recorded"
./tuvak --headless --script "$work/game_shot.keys" --frames "$frames" --record "$work/game.rec" --summary > summary.txt
[ -f "shot$shot.bmp" ] || fail "the recorded session took no shot"
tail -1 "$work/game.rec" | grep -qx "$frames END" || fail "the recording does not end with $frames END: $(tail -1 "$work/game.rec")"

# The other folder's table is empty: read from the file, the name would go to place 1.
cd "$work/played"
: > data/hs.DAT
# Played from a folder of the player's, where the recording is, named as the player names it.
mkdir "$work/elsewhere"
awk -v e="$last_enter" -v s="$shot" '$1 == e && $2 == "ENTER" { print s " SHOT" } { print }' \
  "$work/game.rec" > "$work/elsewhere/game_shot.rec"
cd "$work/elsewhere"
"$work/played/tuvak" --headless --script game_shot.rec --summary > summary.txt 2> stderr.txt ||
  fail "the playback ended with $?: $(cat stderr.txt)"
cmp -s summary.txt "$work/recorded/summary.txt" || fail "playback: $(cat summary.txt), recorded: $(cat "$work/recorded/summary.txt")"
[ ! -s "$work/played/data/hs.DAT" ] || fail "the playback changed the folder's table file"
cmp -s "$work/played/shot$shot.bmp" "$work/recorded/shot$shot.bmp" || fail "the playback's table screen differs"
[ "$(grep -c 'kept in memory' stderr.txt)" -eq 1 ] || fail "no single line about the table kept in memory: $(cat stderr.txt)"
! grep -q 'ran out' stderr.txt || fail "the playback ran until its keys ran out: $(cat stderr.txt)"
echo "recording plays back alone: ok ($(cat summary.txt))"
