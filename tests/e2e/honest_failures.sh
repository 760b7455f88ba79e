#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Failures the player is told about: no display, a recording that cannot be written, a
# recording over the script it plays; and --stage=N works like --stage N.
set -uo pipefail
game_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game_dir" "$work/game"
cd "$work/game"
fail() { echo "honest failures: $*"; exit 1; }

# SDL's driver probing may keep memory to the end; that is not the game's leak.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 20 ./tuvak --window > out.txt 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "no display: status $status, expected 1: $(cat err.txt)"
grep -q 'cannot open the screen.*; run the game inside a desktop session$' err.txt || fail "no display: $(cat err.txt)"
# The game's one line, without the libraries' probing; an invisible driver would show the
# player nothing, so it is not offered.
[ "$(wc -l < err.txt)" -eq 1 ] || fail "no display: more than the game's line: $(cat err.txt)"
! grep -q -i 'offscreen\|SDL_VIDEODRIVER' err.txt || fail "no display: advises an invisible driver: $(cat err.txt)"

./tuvak --headless --frames 100 --record /dev/full > out.txt 2> err.txt
status=$?
# The game goes on without its recording, and says so once.
[ "$status" -eq 0 ] || fail "--record /dev/full: status $status"
[ "$(grep -c 'recording stopped: /dev/full: cannot write the file' err.txt)" -eq 1 ] || fail "--record /dev/full: $(cat err.txt)"

printf '10 ENTER\n20\n' > keys.txt
./tuvak --headless --script keys.txt --record ./keys.txt > out.txt 2> err.txt
status=$?
[ "$status" -eq 2 ] || fail "--record over the script: status $status: $(cat err.txt)"
[ "$(cat keys.txt)" = "$(printf '10 ENTER\n20')" ] || fail "--record over the script changed it"

printf '10 ENTER\n20\n100 ENTER\n110\n' > play.txt
spaced=$(./tuvak --headless --script play.txt --frames 400 --stage 3 --summary)
joined=$(./tuvak --headless --script=play.txt --frames=400 --stage=3 --summary)
[ "$spaced" = "$joined" ] || fail "--stage=3 gave '$joined', --stage 3 gave '$spaced'"
case "$spaced" in *" stage=3 "*) ;; *) fail "--stage 3 did not start at stage 3: $spaced" ;; esac
echo "honest failures: ok"
