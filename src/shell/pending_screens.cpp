// Screens whose modules are not written yet return at once. Each definition here goes
// away in the commit that adds the real screen.
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "screens/high_scores.h"
#include "screens/instructions.h"
#include "screens/options.h"
#include "shell/credits.h"
#include "stage/stage_loader.h"

void enter_high_score() {}
void play_ending() {}
void load_stage(std::int32_t) {}
void reset_liquid_tiles() {}
void show_credits() {}
