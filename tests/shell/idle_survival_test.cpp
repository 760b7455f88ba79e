// SPDX-License-Identifier: MIT
// A player who does nothing on a stage lives at least five seconds after it begins and after
// a respawn, on every shipped stage, played by the shell on the built game folder.
#include <gtest/gtest.h>

#include <vector>

#include "assets/loaded_records.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "shell/game_flow.h"
#include "shell/startup.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "support/test_support.h"

namespace {

constexpr int five_seconds = 5 * 60;  // retraces
constexpr std::int64_t play_begins = 8;  // Enter leaves the intro at retrace 7

class IdleSurvival : public PlatformTest, public ::testing::WithParamInterface<int> {};

TEST_P(IdleSurvival, AHeroLeftAloneLivesFiveSecondsAfterTheStartAndAfterARespawn) {
    ScopedWorkDir game(WithGameData::yes);
    play = {};
    start_stage = GetParam();
    ASSERT_TRUE(start_up(StartOptions{}).ok());
    set_script("5 ENTER\n7\n");
    // Retraces alive from the start, then from the respawn: the first two lives.
    std::vector<int> lives;
    int alive = 0;
    set_retrace_hook([&] {
        if (retrace_count() < play_begins) return;
        if (stage_tables.player.alive == 1) {
            ++alive;
        } else if (alive > 0) {
            lives.push_back(alive);
            alive = 0;
            if (lives.size() == 2) end_program(0);
        }
        if (retrace_count() > 20'000) end_program(1);
    });
    const std::optional<int> status = run_until_end([] { run_game(); });
    set_retrace_hook(nullptr);
    EXPECT_EQ(status, 0) << "the hero left alone did not die twice";
    for (const int retraces : lives) EXPECT_GE(retraces, five_seconds);
}

INSTANTIATE_TEST_SUITE_P(Stages, IdleSurvival, ::testing::Range(1, 7),
                         [](const auto& param_info) { return "stage" + std::to_string(param_info.param); });

}  // namespace
