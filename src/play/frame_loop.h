// SPDX-License-Identifier: MIT
// One frame of play, and what it reports to the shell that runs the game.
#pragma once

#include <cstdint>

// What a frame of play ended with. A frame never waits or shows: each message that waits for
// a key is reported, and the shell runs its wait (screens/play_messages) over the drawn frame
// before it asks play for the rest of the frame, then shows the frame.
enum class PlayOutcome {
    running,        // the frame is drawn, for the shell to show (show_play_frame); play goes on
    respawn,        // a life was lost: reload the stage for a respawn, nothing shown this frame
    stage_cleared,  // the stage's end: its wait, then end_stage, and a next stage's load ends
                    // this frame with end_frame
    quit_asked,     // Escape during play: the quit question; Y ends the game, N goes on with
                    // after_question
    game_over,      // the last life was lost: GAME OVER until a key, then the game ends
};
enum class StageEnd {
    next_stage,  // play.stage moved on: load it
    ending,      // stage 6 was cleared: the ending, then the high-score entry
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
// One frame: counters, updates and drawing, the status line, then end_frame unless the stage
// has ended.
PlayOutcome play_frame();
// The rest of a frame: the quit question, then after_question.
PlayOutcome end_frame();
// GAME OVER, or else the frame is ready to be shown.
PlayOutcome after_question();
// After the stage's wait: the bonus of a cleared stage, and the next stage.
StageEnd end_stage();
