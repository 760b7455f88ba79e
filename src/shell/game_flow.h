// SPDX-License-Identifier: MIT
// One game, from START GAME to the high-score entry: the game's ticker.
#pragma once

#include "play/frame_loop.h"

// How a frame of play ends once the waits it reported have run (play_on: it was shown).
enum class FrameEnd { play_on, respawn, ending, game_over, quit };
// Runs the waits a frame reported, in the frame's order (the stage's end and the next
// stage's load, the quit question, GAME OVER), as the ticker runs a pending action.
FrameEnd run_frame_waits(PlayOutcome outcome);

// Starts at start_stage with three lives and runs stages, respawns and the ending until the
// game ends; then the high-score entry, and back to the caller.
void run_game();
