// SPDX-License-Identifier: MIT
// The snapshot of the whole game: every record it lists comes back on restore.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "stage/game_state.h"
#include "support/test_support.h"

namespace {

struct RecordCase {
    const char* name;
    std::function<void()> change;
    std::function<bool(const GameState&)> same_as;  // the live record equals the saved one
};

const RecordCase record_cases[] = {
    {"stage_tables", [] { stage_tables.player.x = 77; },
     [](const GameState& s) { return stage_tables == s.records.stage_tables; }},
    {"play", [] { play.score = 1234; }, [](const GameState& s) { return play == s.records.play; }},
    {"counters", [] { counters.bob_phase = 3; }, [](const GameState& s) { return counters == s.records.counters; }},
    {"random", [] { random_unit(); }, [](const GameState& s) { return random_generator_state() == s.records.random; }},
    {"settings", [] { settings.palette_file = "BRIGHT.PAL"; },
     [](const GameState& s) { return settings.palette_file == s.loaded.settings.palette_file; }},
    {"base_path", [] { base_path = "elsewhere/"; }, [](const GameState& s) { return base_path == s.loaded.base_path; }},
    {"start_stage", [] { start_stage = 5; }, [](const GameState& s) { return start_stage == s.loaded.start_stage; }},
    {"main_sprites", [] { main_sprites.file_name = "x"; },
     [](const GameState& s) { return main_sprites.file_name == s.loaded.main_sprites.file_name; }},
    {"font_sprites", [] { font_sprites.file_name = "x"; },
     [](const GameState& s) { return font_sprites.file_name == s.loaded.font_sprites.file_name; }},
    {"base_sprites", [] { base_sprites.file_name = "x"; },
     [](const GameState& s) { return base_sprites.file_name == s.loaded.base_sprites.file_name; }},
    {"liquid_sprites", [] { liquid_sprites.file_name = "x"; },
     [](const GameState& s) { return liquid_sprites.file_name == s.loaded.liquid_sprites.file_name; }},
    {"enemy_sprites", [] { enemy_sprites.file_name = "x"; },
     [](const GameState& s) { return enemy_sprites.file_name == s.loaded.enemy_sprites.file_name; }},
    {"backdrop_image", [] { backdrop_image[9] = 9; }, [](const GameState& s) { return backdrop_image == s.loaded.backdrop_image; }},
    {"layer2_image", [] { layer2_image[9] = 9; }, [](const GameState& s) { return layer2_image == s.loaded.layer2_image; }},
    {"layer3_image", [] { layer3_image[9] = 9; }, [](const GameState& s) { return layer3_image == s.loaded.layer3_image; }},
    {"front_image", [] { front_image[9] = 9; }, [](const GameState& s) { return front_image == s.loaded.front_image; }},
};

class GameStateTest : public PlatformTest, public ::testing::WithParamInterface<RecordCase> {
protected:
    void TearDown() override {
        restore_game_state(GameState{});
        settings = {};
        PlatformTest::TearDown();
    }
};

TEST_P(GameStateTest, RestorePutsTheRecordBack) {
    const RecordCase& c = GetParam();
    seed_random(3);
    const GameState saved = save_game_state();
    ASSERT_TRUE(c.same_as(saved));
    c.change();
    ASSERT_FALSE(c.same_as(saved)) << "the change reaches the live record";
    restore_game_state(saved);
    EXPECT_TRUE(c.same_as(saved));
}

INSTANTIATE_TEST_SUITE_P(Records, GameStateTest, ::testing::ValuesIn(record_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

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
