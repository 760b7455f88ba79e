// One game: new_game, then the frame loop until the game ends.
#pragma once

#include <cstdint>

void new_game();
// Frames until the player quits, loses the last life or clears stage 6; then the
// high-score entry, and back to the caller.
void run_game();

// The pieces of one frame, in the order play_frame runs them.
// Steps every animation counter by its rule (the enemies' at half rate while slowed).
void advance_counters();
// Clears the work page and runs the update and drawing operations in the drawing order.
void update_and_draw();
void draw_status_line();
// Left edge of "SCORE: ", moved left by 10 px for each digit past the fourth.
std::int32_t score_text_x(std::int32_t score);
// One frame; false once the game has ended.
bool play_frame();
