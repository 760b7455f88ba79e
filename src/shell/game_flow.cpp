// SPDX-License-Identifier: MIT
#include "shell/game_flow.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "platform/platform.h"
#include "play/frame_loop.h"
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "screens/stage_intro.h"
#include "screens/tamper_screen.h"
#include "shell/run_record.h"
#include "shell/screenshot.h"
#include "sound/sound.h"
#include "stage/play_state.h"
#include "stage/stage_loader.h"

namespace {

// Each world has its tune; stages 1 and 2 are world 1, and so on.
constexpr std::array<Music, 3> world_music{Music::world1, Music::world2, Music::world3};

Music stage_music(std::int32_t stage) {
    assert(stage >= 1 && stage <= 6);
    return world_music[static_cast<std::size_t>((stage - 1) / 2)];
}

// A fresh start of play.stage: level files that fail their check end the program.
void begin_stage() {
    if (!load_stage(load_full)) show_tamper_screen();
    play_music(stage_music(play.stage));
    show_stage_intro();
}

// The high-score entry; a name entered is reported with the game's result.
void finish_game() {
    const std::string name = enter_high_score();
    if (!name.empty()) report_game_entry({name, play.score, play.stage});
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
            raise_cue(Cue::respawn);
            break;
        case PlayOutcome::next_stage:  // finish_frame never reports it
            break;
        case PlayOutcome::ending:
            play_ending();
            finish_game();
            return;
        case PlayOutcome::game_over:
        case PlayOutcome::quit:
            finish_game();
            return;
        }
    }
}
