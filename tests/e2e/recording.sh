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
# The table screen after the name entry, shot in both runs.
awk '{ print } $0 == "41386" { print "41440 SHOT" }' "$replays/game.keys" > "$work/game_shot.keys"
cd "$work/recorded"
./tuvak --headless --script "$work/game_shot.keys" --frames 41512 --record "$work/game.rec" --summary > summary.txt
[ -f shot41440.bmp ] || fail "the recorded session took no shot"
tail -1 "$work/game.rec" | grep -qx '41512 END' || fail "the recording does not end with 41512 END: $(tail -1 "$work/game.rec")"

# The other folder's table is empty: read from the file, the name would go to place 1.
cd "$work/played"
: > data/hs.DAT
# Played from a folder of the player's, where the recording is, named as the player names it.
mkdir "$work/elsewhere"
awk '{ print } $0 == "41386" { print "41440 SHOT" }' "$work/game.rec" > "$work/elsewhere/game_shot.rec"
cd "$work/elsewhere"
"$work/played/tuvak" --headless --script game_shot.rec --summary > summary.txt 2> stderr.txt ||
  fail "the playback ended with $?: $(cat stderr.txt)"
cmp -s summary.txt "$work/recorded/summary.txt" || fail "playback: $(cat summary.txt), recorded: $(cat "$work/recorded/summary.txt")"
[ ! -s "$work/played/data/hs.DAT" ] || fail "the playback changed the folder's table file"
cmp -s "$work/played/shot41440.bmp" "$work/recorded/shot41440.bmp" || fail "the playback's table screen differs"
[ "$(grep -c 'kept in memory' stderr.txt)" -eq 1 ] || fail "no single line about the table kept in memory: $(cat stderr.txt)"
! grep -q 'ran out' stderr.txt || fail "the playback ran until its keys ran out: $(cat stderr.txt)"
echo "recording plays back alone: ok ($(cat summary.txt))"
