// The high-score entry and the ending are still to come: until then the three ends of a
// game go straight back to the menu. This file goes away with them.
#include "screens/ending.h"
#include "screens/high_score_entry.h"

void enter_high_score() {}
void play_ending() {}
