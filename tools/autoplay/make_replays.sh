#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays the given stages (all six by default) with tuvak_autoplay and writes their key
# scripts to tests/replays/stageN.keys and their summary lines to tests/replays/expected.txt;
# "game" plays a whole game instead and writes game.keys and game_hs.DAT, the high-score file
# its run saved.
#   tools/autoplay/make_replays.sh BUILD_DIR [STAGE... | game]
# Run it after a level or a rule of play changes, and read the diff of expected.txt.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(1 2 3 4 5 6)
repo=$(cd "$(dirname "$0")/../.." && pwd)
replays="$repo/tests/replays"
table="$replays/expected.txt"
autoplay="$build/tools/autoplay/tuvak_autoplay"
[ -f "$table" ] || printf '# SCRIPT OPTIONS -> the summary line of: tuvak --headless OPTIONS --script SCRIPT --summary\n' > "$table"

for run in "${runs[@]}"; do
  if [ "$run" = game ]; then
    script=game.keys
    options=""
    summary=$("$autoplay" --game AUTO --out "$replays/$script" --scores-out "$replays/game_hs.DAT" --game-dir "$build/game")
  else
    script=stage$run.keys
    options="--stage $run "
    summary=$("$autoplay" --stage "$run" --out "$replays/$script" --game-dir "$build/game")
  fi
  frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' <<< "$summary")
  line="$script $options--frames $frames -> $summary"
  grep -v "^$script " "$table" > "$table.new" || true
  echo "$line" >> "$table.new"
  { grep '^#' "$table.new"; grep -v '^#' "$table.new" | sort; } > "$table"
  rm "$table.new"
  echo "$line"
done
