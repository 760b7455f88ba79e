// Screens whose modules are not written yet return at once. Each definition here goes
// away in the commit that adds the real screen.
#include "play/frame_loop.h"
#include "screens/high_scores.h"
#include "screens/instructions.h"
#include "screens/options.h"
#include "shell/credits.h"
#include "stage/play_state.h"
#include "stage/stage_loader.h"

void new_game() {
    play.restart_frame = 0;
    play.stage = start_stage;
    play.lives = 3;
    play.score = 0;
}
void run_game() {}
void load_stage(std::int32_t) {}
void reset_liquid_tiles() {}
void show_options() {}
void show_high_scores() {}
void show_instructions() {}
void show_credits() {}
