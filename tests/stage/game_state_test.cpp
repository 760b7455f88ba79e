// SPDX-License-Identifier: MIT
// The snapshot of the whole game: a copy of the one value that holds every record.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "stage/game_state.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

class GameStateTest : public PlatformTest {
protected:
    void TearDown() override {
        restore_game_state(GameState{});
        PlatformTest::TearDown();
    }
};

// Every record is a member of the one value, so nothing is listed here: a game loaded and
// played a little differs from a fresh one in each part, and each restore brings back
// exactly what was saved, the generator's next draw included.
TEST_F(GameStateTest, RestoreBringsBackTheWholeGame) {
    ScopedWorkDir game(WithGameData::yes);
    settings.game_speed = 2;
    start_stage = 4;
    play.stage = 2;
    play.lives = 3;
    play.score = 1234;
    ASSERT_TRUE(load_stage(load_full).ok());
    counters.bob_phase = 3;
    high_scores_in_memory = {true, {"A", "B", "C", "D", "4", "3", "2", "1"}};
    seed_random(5);
    const GameState played = save_game_state();
    const double next_draw = random_unit();

    const GameState fresh{};
    EXPECT_FALSE(played.records.stage_tables == fresh.records.stage_tables);
    EXPECT_FALSE(played.records.play == fresh.records.play);
    EXPECT_FALSE(played.records.counters == fresh.records.counters);
    EXPECT_FALSE(played.loaded.settings == fresh.loaded.settings);
    EXPECT_FALSE(played.loaded.enemy_sprites == fresh.loaded.enemy_sprites);
    EXPECT_FALSE(played.loaded.backdrop_image == fresh.loaded.backdrop_image);
    EXPECT_FALSE(played.loaded.high_scores_in_memory == fresh.loaded.high_scores_in_memory);

    restore_game_state(fresh);
    EXPECT_TRUE(save_game_state().loaded == fresh.loaded);
    EXPECT_EQ(play, PlayState{});
    EXPECT_FALSE(high_scores_in_memory.used);
    EXPECT_EQ(start_stage, 1);

    restore_game_state(played);
    EXPECT_TRUE(save_game_state() == played);
    EXPECT_EQ(random_unit(), next_draw);
}

TEST(PlayRecordsTest, RestoredRecordsRepeatTheSameDraws) {
    seed_random(11);
    const PlayRecords saved = save_play_records();
    const double first = random_unit();
    stage_tables.food_count = 9;
    restore_play_records(saved);
    EXPECT_EQ(random_unit(), first);
    EXPECT_EQ(stage_tables.food_count, saved.stage_tables.food_count);
    restore_play_records(PlayRecords{});
}

}  // namespace
