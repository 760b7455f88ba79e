// SPDX-License-Identifier: MIT
#include "shell/game_flow.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "platform/input.h"
#include "platform/program.h"
#include "play/frame_loop.h"
#include "screens/ending.h"
#include "screens/high_score_entry.h"
#include "screens/play_messages.h"
#include "screens/stage_intro.h"
#include "screens/tamper_screen.h"
#include "shell/run_record.h"
#include "shell/screenshot.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_kinds.h"
#include "stage/stage_loader.h"

namespace {

// Each world has its tune.
constexpr std::array<Music, 3> world_music{Music::world1, Music::world2, Music::world3};

Music stage_music(std::int32_t stage) { return world_music[static_cast<std::size_t>(stage_kind(stage).world - 1)]; }

// A fresh start of play.stage: level files that fail their check end the program, with a
// line on stderr naming the file.
void begin_stage() {
    if (const Result<void> loaded = load_stage(load_full); !loaded) {
        report_problem(loaded.error());
        show_tamper_screen();
    }
    play_music(stage_music(play.stage));
    show_stage_intro();
}

// The high-score entry; a name entered is reported with the game's result.
void finish_game() {
    note_game_end();
    const std::string name = enter_high_score();
    if (!name.empty()) report_game_entry({name, play.score, play.stage});
}

}  // namespace

FrameEnd run_frame_waits(PlayOutcome outcome) {
    for (;;) {
        switch (outcome) {
        case PlayOutcome::running:
            show_play_frame();
            return FrameEnd::play_on;
        case PlayOutcome::respawn:
            return FrameEnd::respawn;
        case PlayOutcome::stage_cleared:
            show_stage_end();
            if (end_stage() == StageEnd::ending) return FrameEnd::ending;
            // The next stage loads inside the frame that ended the last one, which then goes
            // on to the quit question and is shown.
            begin_stage();
            outcome = end_frame();
            break;
        case PlayOutcome::quit_asked:
            if (ask_to_quit()) return FrameEnd::quit;
            outcome = after_question();
            break;
        case PlayOutcome::game_over:
            show_game_over();
            return FrameEnd::game_over;
        }
    }
}

void run_game() {
    note_game_start();
    new_game();
    // Only stage 3's load lays the liquid strip out; stage 1's is laid out here, once a game.
    reset_liquid_tiles();
    begin_stage();
    for (;;) {
        switch (run_frame_waits(play_frame())) {
        case FrameEnd::play_on:
            note_play_frame();
            if (key_down(key::s)) take_screenshot();
            break;
        case FrameEnd::respawn:
            (void)load_stage(load_respawn);
            raise_cue(Cue::respawn);
            break;
        case FrameEnd::ending:
            play_ending();
            finish_game();
            return;
        case FrameEnd::game_over:
        case FrameEnd::quit:
            finish_game();
            return;
        }
    }
}
