#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Games that meet keep every player's work: two games saving into one folder both keep their
# scores, an installed copy saves in the player's folder, output files never replace the
# game's own, failed writes say so, nothing hangs or aborts, and screenshots taken at the same
# moment both survive.
set -uo pipefail
game_dir=$(cd "$1" && pwd)
replays=$(cd "$(dirname "$0")/../replays" && pwd)
game_frames=$(sed -n 's/^game\.keys --frames \([0-9]*\) .*/\1/p' "$replays/expected.txt")
[ -n "$game_frames" ] || { echo "FAIL: no frame count for game.keys"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2> /dev/null; done; umount "$work/small" "$work/b" 2> /dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The table's names and scores, one "NAME SCORE" a line, best first.
table_of() {
  python3 - "$1" <<'PY'
import sys
key = b"vakturn"
lines = open(sys.argv[1], "rb").read().split(b"\r\n")[:8]
plain = []
for line in lines:
    if line.startswith(b'"') and line.endswith(b'"'):
        line = line[1:-1]
    plain.append(bytes((c - key[i % 7]) % 256 for i, c in enumerate(line)).decode("latin-1"))
for place in range(4):
    print(plain[place].strip(), plain[place + 4].strip())
PY
}

# The whole recorded game (a new third place, AUTO 6070) with its name entry held up for
# PAUSE retraces with no key down (each one drawn, so the pause lasts seconds), a SHOT marking
# the moment it holds the table as read at game over.
hold=34491
held_script() {  # PAUSE OUT
  awk -v hold="$hold" -v pause="$1" '
    /^#/ { next }
    { if ($1 > hold) $1 += pause; print }
    $1 == hold { print hold " SHOT" }' "$replays/game.keys" > "$2"
  grep -q "^$hold SHOT$" "$2" || { echo "FAIL: game.keys has no key change at $hold"; exit 1; }
}
pause=400000
held_script "$pause" "$work/held.keys"
held_shot="shot$hold.bmp"

# Two games in the folder DIR (run as tuvak from BIN, saving to SAVE): the first holds at its
# name entry while the second plays a whole game and saves; both AUTO entries must be there.
two_games() {  # WHAT BIN SAVE
  local what=$1 bin=$2 save=$3
  (cd "$work" && exec "$bin" --headless --script "$work/held.keys" --frames $((game_frames + pause)) > /dev/null 2> "$work/a.err") &
  local a=$!
  pids+=("$a")
  for _ in $(seq 1 1000); do [ -f "$save/$held_shot" ] && break; sleep 0.01; done
  kill -STOP "$a" 2> /dev/null || fail "$what: the first game ended before it was held"
  [ -f "$save/$held_shot" ] || fail "$what: the first game never reached its name entry"
  (cd "$work" && "$bin" --headless --script "$replays/game.keys" --frames "$game_frames" > /dev/null 2> "$work/b.err") ||
    fail "$what: the second game failed: $(cat "$work/b.err")"
  kill -CONT "$a"
  wait "$a" || fail "$what: the first game failed: $(cat "$work/a.err")"
  rm -f "$save/$held_shot"
  local autos
  autos=$(table_of "$save/data/hs.DAT" | grep -c '^AUTO 6070$')
  [ "$autos" -eq 2 ] || fail "$what: $autos AUTO entries kept of 2: $(table_of "$save/data/hs.DAT" | tr '\n' ',')"
}

# Same game folder.
cp -r "$game_dir" "$work/g"
two_games "one game folder" "$work/g/tuvak" "$work/g"

# An installed copy whose prefix the player owns: saves go to the player's folder, and a
# reinstall (the shipped table copied over the prefix again) leaves them there.
install_copy() {
  rm -rf "$work/prefix"; mkdir -p "$work/prefix/games" "$work/prefix/share/games"
  cp "$game_dir/tuvak" "$work/prefix/games/"
  cp -r "$game_dir" "$work/prefix/share/games/tuvak"; rm "$work/prefix/share/games/tuvak/tuvak"
  rm -f "$work/prefix/share/games/tuvak"/shot*.bmp "$work/prefix/share/games/tuvak"/screenshot*.bmp
}
install_copy
export XDG_DATA_HOME=$work/xdg
two_games "player's folder" "$work/prefix/games/tuvak" "$XDG_DATA_HOME/tuvak"
cmp -s "$work/prefix/share/games/tuvak/data/hs.DAT" "$game_dir/data/hs.DAT" || fail "installed copy: saved into its prefix"
install_copy
[ "$(table_of "$XDG_DATA_HOME/tuvak/data/hs.DAT" | grep -c '^AUTO 6070$')" -eq 2 ] || fail "reinstall: the scores are gone"
"$work/prefix/games/tuvak" --help | grep -q "saved in $XDG_DATA_HOME/tuvak (the player's folder)" ||
  fail "--help of an installed copy: $("$work/prefix/games/tuvak" --help | tail -2)"

# --help with no usable save folder says so and exits 0, never aborts.
ln -s loop "$work/loop"; ln -s "$work/loop" "$work/loop2" 2> /dev/null
for env in "XDG_DATA_HOME=$work/loop/x HOME=$work/loop/y" "XDG_DATA_HOME= HOME=" "XDG_DATA_HOME=relative HOME=relative"; do
  status=0
  out=$(env $env "$work/prefix/games/tuvak" --help 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "--help with $env: status $status"
  grep -q "not saved (no folder to save in" <<< "$out" || fail "--help with $env does not say there is no save folder: $out"
done
unset XDG_DATA_HOME

# A game folder the player may write in, with its data/ read-only: the scores cannot be kept
# there, so the game saves in the player's folder (as an unprivileged user: root writes anywhere).
as_player=()
[ "$(id -u)" -eq 0 ] && as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ ${#as_player[@]} -eq 0 ] || "${as_player[@]}" true 2> /dev/null; then
  rm -rf "$work/rodata"; cp -r "$game_dir" "$work/rodata"; mkdir -p "$work/rodata_home"
  [ ${#as_player[@]} -gt 0 ] && chown -R nobody "$work/rodata" "$work/rodata_home"
  chmod a-w "$work/rodata/data"
  out=$(cd "$work/rodata" && env XDG_DATA_HOME="$work/rodata_home" "${as_player[@]}" ./tuvak --help)
  grep -q "saved in $work/rodata_home/tuvak (the player's folder)" <<< "$out" ||
    fail "--help with a read-only data/ in a writable game folder: $(tail -2 <<< "$out")"
  chmod u+w "$work/rodata/data"
else
  echo "skipped the read-only data/: cannot run as an unprivileged user here"
fi

# --wav and --record never replace what the game reads or keeps.
rm -rf "$work/g"; cp -r "$game_dir" "$work/g"
echo mine > "$work/g/screenshot1.bmp"; printf '0 UP\n' > "$work/g/keys.txt"; ln -s ../data/sound.dat "$work/g/Graphic/sound_link.wav"
for option in --wav --record; do
  for file in data/hs.DAT data/sound.dat Graphic/MAIN.spr graphic/main.SPR NORMAL.PAL data/setup.dat data/window.txt \
              screenshot1.bmp screenshot9.bmp Graphic/sound_link.wav keys.txt runs-waiting/1.keys; do
    before=$(cat "$work/g/$file" 2> /dev/null | md5sum)
    status=0
    (cd "$work/g" && ./tuvak --headless --script keys.txt --frames 5 "$option" "$file" > /dev/null 2> "$work/err.txt") || status=$?
    [ "$status" -eq 2 ] || fail "$option $file: status $status, expected a refusal"
    grep -q "would overwrite" "$work/err.txt" || fail "$option $file: $(cat "$work/err.txt")"
    [ "$(cat "$work/g/$file" 2> /dev/null | md5sum)" = "$before" ] || fail "$option $file: the file changed"
  done
done
# The same files through a second path (a bind mount, where one can be made), the program too.
mkdir -p "$work/b"
if mount --bind "$work/g" "$work/b" 2> /dev/null; then
  for pair in "--wav data/hs.DAT" "--record Graphic/MAIN.spr" "--wav tuvak" "--record data/window.txt"; do
    set -- $pair
    before=$(cat "$work/g/$2" 2> /dev/null | md5sum)
    status=0
    (cd "$work/g" && ./tuvak --headless --script keys.txt --frames 5 "$1" "$work/b/$2" > /dev/null 2> "$work/err.txt") ||
      status=$?
    [ "$status" -eq 2 ] && grep -q "would overwrite" "$work/err.txt" || fail "$1 $work/b/$2: status $status, $(cat "$work/err.txt")"
    [ "$(cat "$work/g/$2" 2> /dev/null | md5sum)" = "$before" ] || fail "$1 $work/b/$2: the file changed"
  done
  umount "$work/b"
else
  echo "skipped the bind mount: cannot mount here"
fi
(cd "$work/g" && ./tuvak --headless --frames 5 --record same.out --wav same.out 2> "$work/err.txt") && fail "--record X --wav X ran"
grep -q "name the same file" "$work/err.txt" || fail "--record X --wav X: $(cat "$work/err.txt")"
(cd "$work/g" && ./tuvak --headless --script keys.txt --frames 5 --record mine.keys --wav mine.wav 2> "$work/err.txt") ||
  fail "new output files beside the game's were refused: $(cat "$work/err.txt")"
[ -s "$work/g/mine.keys" ] && [ -s "$work/g/mine.wav" ] || fail "new output files beside the game's were not written"

# Writes that fail say so: a WAV into a full device ends with status 1 and one message.
status=0
(cd "$work/g" && ./tuvak --headless --frames 30 --wav /dev/full > /dev/null 2> "$work/err.txt") || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -q "No space left" "$work/err.txt" ||
  fail "--wav /dev/full: status $status, said: $(cat "$work/err.txt")"

# A killed WAV run leaves the old file whole and a partial WAV whose header counts its data
# (to within the retrace being written).
echo old > "$work/g/killed.wav"
(cd "$work/g" && exec ./tuvak --headless --frames 100000000 --wav killed.wav 2> /dev/null) &
k=$!; pids+=("$k"); sleep 1; kill -9 "$k"; wait "$k" 2> /dev/null
[ "$(cat "$work/g/killed.wav")" = old ] || fail "killed --wav run: the old file changed"
partial=$(ls "$work/g"/killed.wav.* 2> /dev/null | head -1)
if [ -z "$partial" ]; then
  fail "killed --wav run: no partial WAV left"
else
  python3 - "$partial" <<'PY' || fail "killed --wav run: the partial WAV's header does not match its data"
import struct, sys
data = open(sys.argv[1], "rb").read()
riff, = struct.unpack_from("<I", data, 4)
size, = struct.unpack_from("<I", data, 40)
behind = len(data) - 44 - size
assert data[:4] == b"RIFF" and riff == 36 + size and size > 0 and 0 <= behind <= 3200, (riff, size, len(data))
PY
fi

# A SHOT that cannot be written says so and the run goes on.
mkdir "$work/g/shot5.bmp"
printf '5 SHOT\n' > "$work/g/shot.keys"
status=0
(cd "$work/g" && ./tuvak --headless --script shot.keys --frames 10 > /dev/null 2> "$work/err.txt") || status=$?
[ "$status" -eq 0 ] && grep -q "SHOT at retrace 5 was not saved: .*shot5.bmp: is not a plain file" "$work/err.txt" ||
  fail "an unwritable SHOT: status $status, said: $(cat "$work/err.txt")"

# A hs.DAT that is a pipe: the game says so instead of waiting at game over for ever.
rm -rf "$work/g"; cp -r "$game_dir" "$work/g"
rm "$work/g/data/hs.DAT"; mkfifo "$work/g/data/hs.DAT"
status=0
(cd "$work/g" && timeout 60 ./tuvak --headless --script "$replays/game.keys" --frames "$game_frames" > /dev/null 2> "$work/err.txt") ||
  status=$?
[ "$status" -eq 1 ] && grep -q "hs.DAT: is not a plain file" "$work/err.txt" ||
  fail "hs.DAT a pipe: status $status, said: $(cat "$work/err.txt")"

# Twenty pairs of games pressing S at the same retrace: forty screenshots.
rm -rf "$work/g"; cp -r "$game_dir" "$work/g"
printf '10 S\n20\n' > "$work/g/shot.txt"
for _ in $(seq 1 20); do
  (cd "$work/g" && ./tuvak --headless --script shot.txt --frames 40 2> /dev/null) &
  (cd "$work/g" && ./tuvak --headless --script shot.txt --frames 40 2> /dev/null) &
  wait
done
shots=$(ls "$work/g"/screenshot*.bmp | wc -l)
[ "$shots" -eq 40 ] || fail "20 pairs of screenshots left $shots files"

# A full disk (where a small file system can be mounted): the first-run copy never leaves an
# empty table, a recording gives up and the game plays on to its end, a WAV ends with status 1.
mkdir -p "$work/small"
if mount -t tmpfs -o size=256k tmpfs "$work/small" 2> /dev/null; then
  install_copy
  export XDG_DATA_HOME=$work/small
  dd if=/dev/zero of="$work/small/fill" bs=4k 2> /dev/null
  status=0
  (cd "$work" && "$work/prefix/games/tuvak" --headless --script "$replays/game.keys" --frames "$game_frames" \
     --summary > "$work/out.txt" 2> "$work/err.txt") || status=$?
  [ ! -e "$work/small/tuvak/data/hs.DAT" ] || [ -s "$work/small/tuvak/data/hs.DAT" ] || fail "full disk: an empty table was left"
  grep -q "score=6070" "$work/out.txt" || fail "full disk: the game did not play to its end: $(cat "$work/err.txt")"
  rm "$work/small/fill"; : > "$work/small/tuvak/data/hs.DAT" 2> /dev/null || { mkdir -p "$work/small/tuvak/data"; : > "$work/small/tuvak/data/hs.DAT"; }
  (cd "$work" && "$work/prefix/games/tuvak" --headless --frames 5 2> "$work/err.txt")
  cmp -s "$work/small/tuvak/data/hs.DAT" "$game_dir/data/hs.DAT" || fail "an empty table in the player's folder was kept"
  grep -q "was empty, replaced by the shipped table" "$work/err.txt" || fail "empty table replaced without a word"
  unset XDG_DATA_HOME
  rm -rf "$work/small/tuvak"
  dd if=/dev/zero of="$work/small/fill" bs=4k 2> /dev/null
  status=0
  (cd "$work/g" && ./tuvak --headless --script "$replays/game.keys" --frames "$game_frames" --summary \
     --record "$work/small/rec.keys" > "$work/out.txt" 2> "$work/err.txt") || status=$?
  [ "$status" -eq 0 ] && grep -q "score=6070" "$work/out.txt" && grep -q "recording stopped\|was not kept" "$work/err.txt" ||
    fail "--record on a full disk: status $status, $(cat "$work/out.txt") $(cat "$work/err.txt")"
  status=0
  (cd "$work/g" && ./tuvak --headless --frames 3000 --wav "$work/small/full.wav" > /dev/null 2> "$work/err.txt") || status=$?
  [ "$status" -eq 1 ] && grep -q "No space left" "$work/err.txt" || fail "--wav on a full disk: status $status, $(cat "$work/err.txt")"
  ls "$work/small" | grep -q '\.wav\.\|\.keys\.' && fail "full disk: temporary files left: $(ls "$work/small")"
  umount "$work/small"
else
  echo "skipped the full disk: cannot mount a small file system here"
fi

[ "$failed" -eq 0 ] && echo "saves and outputs hold when games meet"
exit "$failed"
