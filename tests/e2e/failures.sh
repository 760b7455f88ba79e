#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Broken installs and hostile files end the game with one message naming the file and a
# non-zero status, never an abort; saves that cannot be made keep the old table and say why;
# screenshots of an earlier session are kept.
set -uo pipefail
game_dir=$(cd "$1" && pwd)
replays=$(cd "$(dirname "$0")/../replays" && pwd)
# The recorded whole game, to the frame after its table is saved.
game_frames=$(sed -n 's/^game\.keys --frames \([0-9]*\) .*/\1/p' "$replays/expected.txt")
[ -n "$game_frames" ] || { echo "FAIL: no frame count for game.keys"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'umount "$work/g/data" 2> /dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

fresh() { rm -rf "$work/g"; cp -r "$game_dir" "$work/g"; }
# Runs the game in the fresh copy: status in $status, stderr in $work/err.txt.
run() { (cd "$work/g" && ./tuvak --headless "$@" > "$work/out.txt" 2> "$work/err.txt"); status=$?; }
expect() {  # WHAT STATUS TEXT: the last run ended with STATUS and said TEXT on stderr
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2 ($(cat "$work/err.txt"))"
  grep -qiF -- "$3" "$work/err.txt" || fail "$1: stderr does not say '$3': $(cat "$work/err.txt")"
}

printf '10 ENTER\n20\n100 ENTER\n110\n' > "$work/play.txt"

# FILE  HOW  STATUS  MESSAGE: each run starts a game, or for the table visits its screen.
screens=$(cd "$(dirname "$0")/scripts" && pwd)/front_screens.txt
while read -r file how want says; do
  [ -z "$file" ] && continue
  fresh
  case "$how" in
    folder) rm -f "$work/g/$file"; mkdir "$work/g/$file" ;;
    missing) rm -f "$work/g/$file" ;;
    empty) : > "$work/g/$file" ;;
  esac
  script=$work/play.txt
  [ "$file" = data/hs.DAT ] && script=$screens
  [ "$file" = data/alphabet.DAT ] && script=$replays/game.keys
  run --script "$script" --frames "$game_frames"
  expect "$how $file" "$want" "$file: ${says//_/ }"
done <<'CASES'
Graphic/MAIN.spr folder 1 is_a_folder
PFONT1.FNT folder 1 is_a_folder
NORMAL.PAL folder 1 is_a_folder
Graphic/MMENU.bgr folder 1 is_a_folder
data/setup.dat folder 1 is_a_folder
data/level1map.dat folder 1 is_a_folder
data/level1pick.dat folder 1 is_a_folder
Graphic/W1ENEMY.spr folder 1 is_a_folder
data/hs.DAT folder 1 is_a_folder
data/sound.dat folder 0 is_a_folder
NORMAL.PAL missing 1 cannot_find
Graphic/MMENU.bgr missing 1 cannot_find
Graphic/W1ENEMY.spr missing 1 cannot_find
Graphic/MAIN.spr empty 1 the_file_is_empty
data/alphabet.DAT missing 1 cannot_find
CASES

# Key scripts and recordings.
fresh
mkdir "$work/g/dir"
run --script dir; expect "--script DIR" 2 "dir: is a folder"
# A device or a pipe the player names is read as asked, to its end and no further than a script's
# most: the endless /dev/zero is refused for its size.
run --script /dev/zero; expect "--script /dev/zero" 2 "/dev/zero: is bigger than"
printf '0 SHOT\n' > "$work/shot.txt"
for named in '<(cat "$work/shot.txt")' '/dev/stdin < "$work/shot.txt"' '/dev/fd/3 3< "$work/shot.txt"'; do
  rm -f "$work/g/shot0.bmp"
  status=0
  (cd "$work/g" && eval "./tuvak --headless --frames 3 --script $named" > /dev/null 2> "$work/err.txt") || status=$?
  [ "$status" -eq 0 ] && [ -s "$work/g/shot0.bmp" ] || fail "--script $named: status $status, $(cat "$work/err.txt")"
done
run --script ""; expect "--script ''" 2 "needs a file name"
cp "$work/play.txt" "$work/g/keys.txt"; ln -s keys.txt "$work/g/link.txt"
run --script keys.txt --record link.txt --frames 10; expect "--record onto the script" 2 "would overwrite the key script"
cmp -s "$work/play.txt" "$work/g/keys.txt" || fail "--record onto the script changed the script"
run --record /dev/full --frames 10; expect "--record /dev/full" 0 "recording stopped: /dev/full: cannot write the file"

# A whole game with a new high score: a linked table is saved into the link's target.
fresh
mkdir "$work/g/scores"; mv "$work/g/data/hs.DAT" "$work/g/scores/real.DAT"; ln -s ../scores/real.DAT "$work/g/data/hs.DAT"
run --script "$replays/game.keys" --frames "$game_frames"
[ "$status" -eq 0 ] || fail "linked table: status $status"
[ -L "$work/g/data/hs.DAT" ] || fail "linked table: the link was replaced"
cmp -s "$work/g/scores/real.DAT" "$replays/game_hs.DAT" || fail "linked table: the target does not hold the new table"

# The same game where no folder may be written (as an unprivileged user, since root writes
# anywhere): the game folder is read-only, so the game saves in the player's own folder, whose
# table folder is read-only too. The old table stays, and stderr and the table screen say why.
fresh
shot_frame=$((game_frames - 76))
{ cat "$replays/game.keys"; echo "$shot_frame SHOT"; } | sort -s -n -k1,1 > "$work/g/shot.keys"
user=$work/user/tuvak
mkdir -p "$user/data"; cp "$work/g/data/hs.DAT" "$user/data/"; cp "$user/data/hs.DAT" "$work/old_hs.DAT"
chmod -R a+rX "$work/g" "$work/user"; chmod a-w "$work/g" "$work/g/data"
as_player=()
if [ "$(id -u)" -eq 0 ]; then
  if setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null; then
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    echo "skipped the read-only folder: cannot run as an unprivileged user here"
  fi
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_player[@]} -gt 0 ]; then
  # The player owns the table file; only the folder stops the save.
  [ ${#as_player[@]} -gt 0 ] && chown -R nobody "$work/user"
  chmod a-w "$user/data"
  (cd "$work/g" && env XDG_DATA_HOME="$work/user" "${as_player[@]}" ./tuvak --headless --script shot.keys \
     --frames "$game_frames" > "$work/out.txt" 2> "$work/err.txt")
  status=$?
  expect "read-only folder" 0 "cannot write in the folder"
  cmp -s "$user/data/hs.DAT" "$work/old_hs.DAT" || fail "read-only folder: the old table changed"
  [ -f "$user/shot$shot_frame.bmp" ] || fail "read-only folder: no picture of the table"
  [ -n "${KEEP_SHOTS:-}" ] && cp "$user/shot$shot_frame.bmp" "$KEEP_SHOTS/unsaved_table.bmp"
fi
chmod -R u+w "$work/user"
chmod -R u+w "$work/g"

# A read-only table file is refused and kept as it is.
fresh
chmod a-w "$work/g/data/hs.DAT"
cp "$work/g/data/hs.DAT" "$work/old_hs.DAT"
run --script "$replays/game.keys" --frames "$game_frames"
expect "read-only hs.DAT" 0 "the file is read-only"
cmp -s "$work/g/data/hs.DAT" "$work/old_hs.DAT" || fail "read-only hs.DAT: the table changed"
[ -w "$work/g/data/hs.DAT" ] && [ "$(id -u)" -ne 0 ] && fail "read-only hs.DAT: made writable"

# A full disk: the data folder on a small file system filled up (where one can be mounted).
fresh
mv "$work/g/data" "$work/data"; mkdir "$work/g/data"
if mount -t tmpfs -o size=1m tmpfs "$work/g/data" 2> /dev/null; then
  cp -r "$work/data/." "$work/g/data/"
  dd if=/dev/zero of="$work/g/data/fill" bs=4k 2> /dev/null
  cp "$work/g/data/hs.DAT" "$work/old_hs.DAT"
  run --script "$replays/game.keys" --frames "$game_frames"
  expect "full disk" 0 "No space left"
  cmp -s "$work/g/data/hs.DAT" "$work/old_hs.DAT" || fail "full disk: the table changed"
  # The lock file stays by design; a temporary table must not.
  leftovers=$(cd "$work/g/data" && ls | grep '^hs\.DAT\.' | grep -vc '^hs\.DAT\.lock$')
  [ "$leftovers" -eq 0 ] || fail "full disk: a temporary file was left behind"
  umount "$work/g/data"
else
  echo "skipped the full disk: cannot mount a small file system here (a unit test limits the file size instead)"
fi
rm -rf "$work/data"

# The second session's screenshot goes beside the first one, never over it.
fresh
printf '10 S\n20\n' > "$work/g/shot.txt"
run --script shot.txt --frames 100
[ -f "$work/g/screenshot1.bmp" ] || fail "first session: no screenshot1.bmp"
echo first > "$work/g/screenshot1.bmp"
run --script shot.txt --frames 100
[ "$(cat "$work/g/screenshot1.bmp")" = first ] || fail "second session overwrote screenshot1.bmp"
[ -f "$work/g/screenshot2.bmp" ] || fail "second session: no screenshot2.bmp"

[ "$failed" -eq 0 ] && echo "failures: ok"
exit "$failed"
