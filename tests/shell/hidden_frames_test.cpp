// SPDX-License-Identifier: MIT
// Frames played with drawing off, as a look-ahead plays them, change the records exactly as
// shown frames do and leave the pages alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "play/frame_loop.h"
#include "shell/startup.h"
#include "stage/game_state.h"
#include "stage/play_state.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

class HiddenFrames : public PlatformTest, public ::testing::WithParamInterface<int> {};

// Every stage: its layers, liquid, weather and enemies all run in a frame.
TEST_P(HiddenFrames, PlayTheSameWithoutDrawing) {
    ScopedWorkDir game(WithGameData::yes);
    play = {};
    ASSERT_TRUE(start_up(StartOptions{}).ok());
    play.stage = GetParam();
    play.lives = 3;
    ASSERT_TRUE(load_stage(load_full).ok());
    const PlayRecords start = save_play_records();
    // Walks one way, then the other, into the enemies' reach, off the edges and through
    // respawns. The reload puts the stage's pictures on the page: marked again after it.
    const auto play_frames = [](bool hidden) {
        for (int frame = 0; frame < 1200; ++frame) {
            set_held_keys(key_bit(frame / 150 % 2 == 0 ? key::right : key::left));
            if (!step_frame()) {
                play.respawn_due = 0;
                (void)load_stage(load_respawn);
                if (hidden) std::fill_n(work_page(), page_bytes, std::uint8_t{7});
            }
            if (stage_tables.game_over == 1) break;
        }
        return save_play_records();
    };
    const PlayRecords drawn = play_frames(false);
    ASSERT_FALSE(drawn == start);

    restore_play_records(start);
    std::fill_n(work_page(), page_bytes, std::uint8_t{7});
    set_drawing(false);
    const PlayRecords hidden = play_frames(true);
    set_drawing(true);
    EXPECT_TRUE(hidden == drawn) << "the records part on stage " << GetParam();
    EXPECT_TRUE(std::all_of(work_page(), work_page() + page_bytes, [](std::uint8_t p) { return p == 7; }))
        << "a hidden frame drew";
}

INSTANTIATE_TEST_SUITE_P(Stages, HiddenFrames, ::testing::Range(1, 7),
                         [](const auto& param_info) { return "stage" + std::to_string(param_info.param); });

}  // namespace
