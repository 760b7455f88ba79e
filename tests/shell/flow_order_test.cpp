// SPDX-License-Identifier: MIT
// The game's ticker as a state machine, run by the shell on the built game folder: a hook
// puts the stage in the situation (food eaten, the last life) once play has begun, and
// watches what comes next: the next stage, a respawn that keeps the eaten food, GAME OVER,
// or after stage 6 the ending and only then the high-score entry.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "assets/loaded_records.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "shell/game_flow.h"
#include "shell/startup.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "support/test_support.h"

namespace {

constexpr std::int64_t play_begins = 8;  // Enter leaves the intro at retrace 7
constexpr std::int64_t give_up = 20'000;

class FlowOrderTest : public PlatformTest {
protected:
    // Starts a game at stage; situation runs once, as play begins; watch at every retrace
    // after that (it ends the program with 0 once it has seen enough).
    std::optional<int> run(std::int32_t stage, const std::string& script, const std::function<void()>& situation,
                           const std::function<void()>& watch) {
        play = {};
        start_stage = stage;
        EXPECT_TRUE(start_up(StartOptions{}).ok());
        set_script(script);
        set_retrace_hook([&] {
            if (retrace_count() == play_begins) situation();
            if (retrace_count() > play_begins) watch();
            if (retrace_count() > give_up) end_program(1);
        });
        const std::optional<int> status = run_until_end([] { run_game(); });
        set_retrace_hook(nullptr);
        return status;
    }
    ScopedWorkDir game_{WithGameData::yes};
};

void eat_all_food() {
    StageTables& t = stage_tables;
    for (int i = 1; i <= t.food_count; ++i) t.food[i].active = 0;
    t.food_eaten = t.food_count;
    t.stage_cleared = 1;
}

// 200 frames after the last bite the stage ends; Enter at 300 leaves STAGE CLEARED and the
// next stage loads afresh, its food all in place, and waits in its intro.
TEST_F(FlowOrderTest, AClearedStageLoadsTheNextOneAfresh) {
    bool next_seen = false;
    const std::optional<int> status = run(1, "5 ENTER\n7\n300 ENTER\n305\n", eat_all_food, [&] {
        if (play.stage != 2) return;
        next_seen = true;
        EXPECT_EQ(stage_tables.food_eaten, 0);
        EXPECT_GT(stage_tables.food_count, 0);
        EXPECT_EQ(play.lives, 3);
        end_program(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(next_seen) << "still on stage " << play.stage;
}

// A lost life with lives left reloads the stage for a respawn: the same stage, one life
// less, and the food as the death left it: eaten food (one item eaten here, more maybe by
// the hero's fall) stays eaten, the rest stays in place.
TEST_F(FlowOrderTest, ARespawnKeepsTheEatenFoodEaten) {
    std::int32_t food_count = 0;
    std::optional<StageTables> at_death;
    bool respawned = false;
    const auto eat_first = [&] {
        StageTables& t = stage_tables;
        food_count = t.food_count;
        t.food[1].active = 0;
        t.food_eaten = 1;
    };
    const std::optional<int> status = run(1, "5 ENTER\n7\n", eat_first, [&] {
        const StageTables& t = stage_tables;
        if (!at_death && t.player.alive != 1) at_death = t;
        if (!at_death || t.player.alive != 1) return;
        respawned = true;
        EXPECT_EQ(play.stage, 1);
        EXPECT_EQ(play.lives, 2);
        EXPECT_EQ(t.food_count, food_count);
        EXPECT_EQ(t.food_eaten, at_death->food_eaten);
        EXPECT_LT(t.food_eaten, t.food_count);
        EXPECT_EQ(t.food[1].active, 0) << "the eaten food came back";
        for (int i = 1; i <= food_count; ++i) EXPECT_EQ(t.food[i].active, at_death->food[i].active) << "food " << i;
        end_program(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(respawned);
}

// The last life lost: GAME OVER waits for a key (pressed 30 retraces after it came up), a
// score below the table asks nothing, and the game goes back to its caller on the same stage.
TEST_F(FlowOrderTest, TheLastLifeLostEndsTheGameAfterGameOver) {
    std::int64_t key_at = 0;
    const std::optional<int> status = run(1, "5 ENTER\n7\n", [] { play.lives = 1; }, [&] {
        if (stage_tables.game_over == 1 && key_at == 0) key_at = retrace_count() + 30;
        if (key_at != 0 && retrace_count() == key_at) set_held_keys(key_bit(key::enter));
    });
    EXPECT_EQ(status, std::nullopt) << "the game did not end";
    ASSERT_GT(key_at, 0) << "no GAME OVER";
    EXPECT_EQ(play.lives, 0);
    EXPECT_EQ(play.stage, 1);
    EXPECT_GE(retrace_count(), key_at) << "GAME OVER did not wait for its key";
    EXPECT_LE(retrace_count(), key_at + 2) << "the game went on after the key that closed GAME OVER";
}

// Stage 6 cleared: the ending plays to its end (about 3500 retraces, keys ignored), and only
// then does the entry ask ENTER HIGHSCORE(Y/N)?; the N at 5000 answers it and the game is over.
TEST_F(FlowOrderTest, TheLastStageClearedRunsTheEndingThenTheEntry) {
    const auto clear_with_a_best_score = [] {
        eat_all_food();
        play.score = 99'000;
    };
    bool ending_began = false;
    const std::optional<int> status =
        run(6, "5 ENTER\n7\n300 ENTER\n305\n5000 N\n5005\n", clear_with_a_best_score, [&] {
            if (play.stage == 7) ending_began = true;
        });
    EXPECT_EQ(status, std::nullopt);
    EXPECT_TRUE(ending_began);
    EXPECT_GE(retrace_count(), 5000);
    EXPECT_LE(retrace_count(), 5002) << "something ran after the entry's answer";
}

}  // namespace
