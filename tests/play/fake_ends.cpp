// The stage loader and the screens that end a game, replaced for the play tests: they
// only note that they were called, so the frame loop's exits can be seen without files.
#include "play/play_fixture.h"
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "stage/stage_loader.h"

void load_stage(std::int32_t mode) { end_calls.order += mode == load_full ? "F" : "R"; }
void enter_high_score() { end_calls.order += "H"; }
void play_ending() { end_calls.order += "E"; }
