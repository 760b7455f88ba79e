// SPDX-License-Identifier: MIT
#include "shell/game_flow.h"

#include "platform/platform.h"
#include "play/frame_loop.h"
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "screens/stage_intro.h"
#include "screens/tamper_screen.h"
#include "shell/screenshot.h"
#include "stage/stage_loader.h"

namespace {

// A fresh start of play.stage: level files that fail their check end the program.
void begin_stage() {
    if (!load_stage(load_full)) show_tamper_screen();
    show_stage_intro();
}

}  // namespace

void run_game() {
    new_game();
    // Only stage 3's load lays the liquid strip out; stage 1's is laid out here, once a game.
    reset_liquid_tiles();
    begin_stage();
    for (;;) {
        PlayOutcome outcome = play_frame();
        if (outcome == PlayOutcome::next_stage) {
            // The next stage loads inside the frame that ended the last one, which then goes
            // on to the quit question and is shown.
            begin_stage();
            outcome = finish_frame();
        }
        switch (outcome) {
        case PlayOutcome::running:
            if (key_down(key::s)) take_screenshot();
            break;
        case PlayOutcome::respawn:
            (void)load_stage(load_respawn);
            break;
        case PlayOutcome::next_stage:  // finish_frame never reports it
            break;
        case PlayOutcome::ending:
            play_ending();
            enter_high_score();
            return;
        case PlayOutcome::game_over:
        case PlayOutcome::quit:
            enter_high_score();
            return;
        }
    }
}
