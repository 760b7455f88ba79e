// SPDX-License-Identifier: MIT
// One frame of play, and what it reports to the shell that runs the game.
#pragma once

#include <cstdint>

// What a frame of play ended with; the shell decides what comes next.
enum class PlayOutcome {
    running,     // the frame was shown; play goes on
    respawn,     // a life was lost: reload the stage for a respawn, nothing shown this frame
    next_stage,  // the stage was cleared and play.stage moved on: load it, then finish_frame
    ending,      // stage 6 was cleared: the ending, then the high-score entry
    game_over,   // the last life was lost and GAME OVER acknowledged
    quit,        // the player answered Y to the quit question
};

void new_game();

// The pieces of one frame, in the order play_frame runs them.
// Steps every animation counter by its rule (the enemies' at half rate while slowed).
void advance_counters();
// Clears the work page and runs the update and drawing operations in the drawing order.
void update_and_draw();
void draw_status_line();
// Left edge of "SCORE: ", moved left by 10 px for each digit past the fourth.
std::int32_t score_text_x(std::int32_t score);
// The steps of a frame before anything is shown: counters, updates and drawing, and the
// end-of-stage count. False when the death sequence made a respawn due (nothing counted).
bool step_frame();
// One frame: counters, updates and drawing, the end of the stage, the quit question, game
// over and the frame shown.
PlayOutcome play_frame();
// The rest of a frame that reported next_stage, once the shell has loaded the stage: the quit
// question, game over and the frame shown. Never reports next_stage.
PlayOutcome finish_frame();
