# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts: plays a key script headless in a fresh copy of the game
# folder, which becomes the working directory, and checks that QUIT ended the run on the
# frame the script chose.
#   play_script_until_quit GAME_DIR SCRIPT FRAME
play_script_until_quit() {
  local game_dir=$1 script=$2 quit_frame=$3
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$game_dir" "$work/game"
  cd "$work/game"
  ./tuvak --headless --script "$script" --frames 3000 --summary > summary.txt
  local frames
  frames=$(sed -n 's/^frames=\([0-9]*\) .*/\1/p' summary.txt)
  [ "$frames" = "$quit_frame" ] || { echo "expected QUIT at frame $quit_frame: $(cat summary.txt)"; exit 1; }
}
