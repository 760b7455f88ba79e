// SPDX-License-Identifier: MIT
// One game, from START GAME to the high-score entry: the game's ticker.
#pragma once

// Starts at start_stage with three lives and runs stages, respawns and the ending until the
// game ends; then the high-score entry, and back to the caller.
void run_game();
