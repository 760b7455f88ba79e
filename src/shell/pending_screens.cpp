// Screens whose modules are not written yet return at once. Each definition here goes
// away in the commit that adds the real screen.
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "stage/stage_loader.h"

void enter_high_score() {}
void play_ending() {}
void load_stage(std::int32_t) {}
void reset_liquid_tiles() {}
