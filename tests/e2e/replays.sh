#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Recorded sessions that clear each stage: every script in tests/replays/expected.txt plays
# twice, each time in a fresh copy of the game folder; both runs must end on the summary the
# table gives, and their screenshots (the scripts' SHOT lines) must be byte-identical. A
# script with a NAME_hs.DAT beside it must leave exactly that high-score file behind. The
# picture of the last retrace (a SHOT added to a copy of the script) must have the digest
# tests/replays/end_pictures.txt gives, so a run that ends on another screen or in another
# order fails even with the same summary; TUVAK_UPDATE_END_PICTURES=1 writes that file anew.
set -euo pipefail
game_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
replays="$here/../replays"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
end_pictures="$replays/end_pictures.txt"
new_end_pictures="$work/end_pictures.txt"
echo "# SCRIPT SHA-256 of the screenshot of its last retrace (see tests/e2e/replays.sh)" > "$new_end_pictures"

checked=0
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  script=${line%% *}
  rest=${line#* }
  options=${rest%% -> *}
  expected=${rest#* -> }
  grep -q ' SHOT' "$replays/$script" || { echo "$script: no SHOT line"; exit 1; }
  last=${expected#frames=}
  last=$(( ${last%% *} - 1 ))
  { cat "$replays/$script"; echo "$last SHOT"; } > "$work/$script"
  for run in 1 2; do
    dir="$work/${script%.keys}.$run"
    cp -r "$game_dir" "$dir"
    # shellcheck disable=SC2086  # the options are words of the table
    summary=$(cd "$dir" && ./tuvak --headless $options --script "$work/$script" --summary)
    [ "$summary" = "$expected" ] || { echo "$script run $run: got '$summary', expected '$expected'"; exit 1; }
    scores="$replays/${script%.keys}_hs.DAT"
    if [ -f "$scores" ]; then
      cmp "$dir/data/hs.DAT" "$scores" || { echo "$script run $run: the saved high-score table differs"; exit 1; }
    fi
  done
  shots=$(cd "$work/${script%.keys}.1" && ls shot*.bmp)
  [ -n "$shots" ] || { echo "$script: no screenshot written"; exit 1; }
  for shot in $shots; do
    cmp "$work/${script%.keys}.1/$shot" "$work/${script%.keys}.2/$shot" ||
      { echo "$script: $shot differs between runs"; exit 1; }
  done
  digest=$(sha256sum < "$work/${script%.keys}.1/shot$last.bmp")
  echo "$script ${digest%% *}" >> "$new_end_pictures"
  if [ -z "${TUVAK_UPDATE_END_PICTURES:-}" ]; then
    grep -qxF "$script ${digest%% *}" "$end_pictures" ||
      { echo "$script: the last retrace's picture is not the one $end_pictures gives"; exit 1; }
  fi
  rm -rf "$work/${script%.keys}".[12]
  checked=$((checked + 1))
done < "$replays/expected.txt"
for stage in 1 2 3 4 5 6; do
  grep -q "^stage$stage\.keys " "$replays/expected.txt" || { echo "no replay clears stage $stage"; exit 1; }
done
if [ -n "${TUVAK_UPDATE_END_PICTURES:-}" ]; then
  cp "$new_end_pictures" "$end_pictures"
  echo "replays: wrote $end_pictures"
fi
echo "replays: $checked ok"
