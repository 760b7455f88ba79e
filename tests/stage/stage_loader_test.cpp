// SPDX-License-Identifier: MIT
// The stage loader: what it puts in the tables in both modes, the random draws, the level
// files it accepts and those it rejects.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "stage/integrity.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

// Loads stages through load_stage and checks the global stage_tables against expected values, for
// a full load and for a respawn. A full load reads level files, so a test installs them first or
// works in a copy of the game folder; the respawn tests run without them, except where the map
// must be read again. Random placements are checked by replay: after the load the test seeds the
// generator with the same clock value and draws in the loader's own order. That holds only while
// the clock stands still and no draw is added, dropped or moved.
std::string shipped_text(int stage, const char* part) {
    return read_file(std::string(TUVAK_SOURCE_DIR) + "/content/data/level" + std::to_string(stage) + part + ".dat");
}

// Both paths are relative, so the files land in whichever ScopedWorkDir is current and replace
// earlier ones for the same stage. Call it before load_stage.
void install_level(int stage, const std::string& map, const std::string& pick) {
    write_file("data/level" + std::to_string(stage) + "map.dat", map);
    write_file("data/level" + std::to_string(stage) + "pick.dat", pick);
}

// The texts come unchanged from the source tree, so their checksum and food count match the
// shipped values in stage_kinds and a full load can return ok.
void install_shipped_level(int stage) {
    install_level(stage, shipped_text(stage, "map"), shipped_text(stage, "pick"));
}

// The loader works on globals that outlive a test, so every test starts from zeroed tables and
// default settings.
class StageLoaderTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        stage_tables = {};
        play = {};
        counters = {};
        settings = {};
    }
    // Settings are cleared here as well, because a test may lower detail_level and the next suite
    // in the same program may not reset it.
    void TearDown() override {
        settings = {};
        PlatformTest::TearDown();
    }
    // As a member it is created before SetUp and destroyed after TearDown, so both run inside the
    // temporary directory.
    ScopedWorkDir dir_{WithGameData::art};
};

// What a full load of one shipped stage must leave behind. enemies counts the active slots among 1
// to 5, and scroll_y may be negative, as in stage 3.
struct StageStart {
    int stage;
    std::int32_t scroll_y;
    int enemies;
    // Odd stages use frames 14 and 28, even stages 15 and 29, so the eaten frame lies 14 after the
    // whole one.
    std::int32_t food_frame;
    std::int32_t eaten_food_frame;
};

class ShippedStageLoad : public StageLoaderTest, public ::testing::WithParamInterface<StageStart> {};

TEST_P(ShippedStageLoad, BeginsFromTheBuiltGameFolder) {
    const StageStart& s = GetParam();
    // This directory nests inside the fixture's dir_. It is destroyed first, at the end of the
    // test body, and hands the working directory back to dir_ before that one is removed.
    ScopedWorkDir game(WithGameData::yes);
    play.stage = s.stage;
    // A failed load would make every later comparison meaningless, so this one stops the test.
    ASSERT_TRUE(load_stage(load_full).ok()) << "the check passes";
    const StageTables& t = stage_tables;
    EXPECT_EQ(t.scroll_y, s.scroll_y);
    EXPECT_EQ(t.food_count, stage_kinds[s.stage].shipped.food_count);
    EXPECT_EQ(t.map_checksum, stage_kinds[s.stage].shipped.map_checksum);
    // These are the last indices, not sizes: 9 and 6 mean a map of 10 columns by 7 rows.
    EXPECT_EQ(t.map_last_column, 9);
    EXPECT_EQ(t.map_last_row, 6);
    EXPECT_EQ(t.food_frame, s.food_frame);
    EXPECT_EQ(t.eaten_food_frame, s.eaten_food_frame);
    int active = 0;
    // Slots are numbered from 1. Stage 6 fills four of them, and slot 5 is checked on its own
    // below because no stage starts with it in use.
    for (int slot = 1; slot <= 5; ++slot) active += t.enemies[slot].active;
    EXPECT_EQ(active, s.enemies);
    EXPECT_EQ(t.enemies[5].active, 0);
    EXPECT_EQ(work_page_number(), 1);
    EXPECT_EQ(visible_page_number(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, ShippedStageLoad,
                         ::testing::Values(StageStart{1, 42, 3, 14, 28}, StageStart{2, 90, 3, 15, 29},
                                           StageStart{3, -29, 3, 14, 28}, StageStart{4, 89, 3, 15, 29},
                                           StageStart{5, 90, 3, 14, 28}, StageStart{6, 42, 4, 15, 29}),
                         [](const auto& param_info) { return "stage" + std::to_string(param_info.param.stage); });

// Stale values are planted in the tables first, so a field the loader forgets to set shows up as a
// leftover. Stage 5 is used because it has no weather; stages 4 and 6 would fill particle slots 1
// to 90 again.
TEST_F(StageLoaderTest, SetsTheCommonValuesAndClearsWhatPlayLeft) {
    StageTables& t = stage_tables;
    t.player = {.x = 5, .alive = 0, .vy = 2, .frame = 15, .state = 3, .death_timer = 40};
    t.left_pod_level = 3;
    t.right_pod_frame = 18;
    t.clear_timer = 150;
    t.stage_cleared = 1;
    t.game_over = 1;
    t.slow_enemies = 1;
    t.slow_enemies_timer = 400;
    t.bonus.alive = 1;
    t.bonus.timer = 300;
    // home_x is a marker. The loader clears only active, so the 7 must still be there afterwards.
    for (int slot = 1; slot <= 100; ++slot) t.particles[slot] = {.home_x = 7, .frame = 30, .active = 1};
    t.enemies[5].active = 1;
    // Stage 5 has three enemies, so slots 4 and 5 both have to be emptied by the loader.
    t.enemies[4].active = 1;
    play = {.stage = 5, .lives = 2, .score = 1234};

    EXPECT_TRUE(load_stage(load_respawn).ok());

    EXPECT_EQ(t.player.x, 80.0f);
    EXPECT_EQ(t.player.y, 236.0f);
    EXPECT_EQ(t.player.facing, 2);
    EXPECT_EQ(t.player.speed, 0.8f);
    EXPECT_EQ(t.player.alive, 1);
    EXPECT_EQ(t.player.death_timer, 0);
    EXPECT_EQ(t.player.frame, 1);
    EXPECT_EQ(t.player.state, 2);
    EXPECT_EQ(t.player.vy, 0.0f);
    EXPECT_EQ(t.player_gravity, 0.02f);
    EXPECT_EQ(t.enemy_gravity, 0.015f);
    EXPECT_EQ(t.scroll_y_max, 90);
    EXPECT_EQ(t.pod_row, 6);
    EXPECT_EQ(t.layer_scroll_max, 74);
    EXPECT_EQ(t.left_pod_level, 0);
    EXPECT_EQ(t.right_pod_level, 0);
    EXPECT_EQ(t.left_pod_frame, 16);
    EXPECT_EQ(t.right_pod_frame, 16);
    EXPECT_EQ(t.stage_cleared, 0);
    EXPECT_EQ(t.clear_timer, 0);
    EXPECT_EQ(t.game_over, 0);
    EXPECT_EQ(t.slow_enemies, 0);
    EXPECT_EQ(t.slow_enemies_timer, 0);
    EXPECT_EQ(t.bonus.alive, 0);
    EXPECT_EQ(t.bonus.timer, 0);
    EXPECT_EQ(t.expected_map_checksum, stage_kinds[5].shipped.map_checksum);
    EXPECT_EQ(t.expected_food_count, stage_kinds[5].shipped.food_count);
    EXPECT_EQ(t.enemies[4].active, 0);
    EXPECT_EQ(t.enemies[5].active, 0);
    for (int slot = 1; slot <= 100; ++slot) {
        EXPECT_EQ(t.particles[slot].active, 0) << "slot " << slot;
        EXPECT_EQ(t.particles[slot].home_x, 7) << "only marked free";
    }
    // The loader reads play.stage but must leave the player's progress as it was.
    EXPECT_EQ(play.stage, 5);
    EXPECT_EQ(play.lives, 2);
    EXPECT_EQ(play.score, 1234);
}

TEST_F(StageLoaderTest, EnemiesTakeSpeedsFromTheirWorldKindAndSlot) {
    // One enemy as the loader should place it. For stage 1, slot 3, kind 2 the speed is 0.04 * 3 +
    // 0.30 = 0.42. The bases are shared by stages 1-2, 3-4 and 5-6, and chaser is 2 only for kind
    // 1 in stages 5 and 6.
    struct Case {
        int stage;
        int slot;
        float x, y;
        std::int32_t kind;
        float speed;
        float launch_speed;
        std::int32_t chaser;
    };
    // Speeds are 0.04 * slot + the world's base for the kind, all in 32-bit floats.
    const Case cases[] = {
        {1, 1, 47, 48, 1, 0.04f * 1 + 0.21f, 2.83f, 1},  {1, 3, 103, 236, 2, 0.04f * 3 + 0.30f, 2.96f, 1},
        {2, 2, 80, 95, 2, 0.04f * 2 + 0.30f, 2.96f, 1},   {3, 1, 220, 236, 1, 0.04f * 1 + 0.37f, 2.82f, 1},
        {4, 3, 120, 236, 2, 0.04f * 3 + 0.33f, 2.93f, 1}, {5, 1, 150, 1, 1, 0.04f * 1 + 0.40f, 2.85f, 2},
        {5, 2, 60, 95, 2, 0.04f * 2 + 0.36f, 2.91f, 1},   {6, 4, 120, 142, 1, 0.04f * 4 + 0.40f, 2.85f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + " slot " + std::to_string(c.slot));
        // Zeroing the tables keeps one case from passing on the values of the one before. The
        // chaser planted next shows that the loader writes 1 too, not only 2.
        stage_tables = {};
        stage_tables.enemies[c.slot].chaser = 2;  // a chaser left by an earlier stage
        play.stage = c.stage;
        EXPECT_TRUE(load_stage(load_respawn).ok());
        const ObjectRecord& e = stage_tables.enemies[c.slot];
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.kind, c.kind);
        // The comparison is exact, so the expected value must be built from the same float
        // operations as the loader's; a double constant could differ in the last bit.
        EXPECT_EQ(e.speed, c.speed);
        EXPECT_EQ(e.launch_speed, c.launch_speed);
        EXPECT_EQ(e.chaser, c.chaser);
        EXPECT_EQ(e.active, 1);
        EXPECT_EQ(e.facing, 1);
        EXPECT_EQ(e.frame, 1);
        EXPECT_EQ(e.state, 2);
        EXPECT_EQ(e.vy, 0.0f);
    }
}

// x_range is the number of possible x positions from 5 up: 310 gives 5 to 314. speed_base is the
// speed before the drawn part, so 2.0 gives 2.05 to 2.20.
struct WeatherCase {
    int stage;
    std::int32_t x_range;
    float speed_base;
};

class WeatherTest : public StageLoaderTest, public ::testing::WithParamInterface<WeatherCase> {};

TEST_P(WeatherTest, ThreeGroupsOfThirtyFromTheSeededDraws) {
    const WeatherCase& w = GetParam();
    play.stage = w.stage;
    EXPECT_TRUE(load_stage(load_respawn).ok());

    // The loader seeds from the clock and draws x, y, n for each particle in turn.
    seed_random(timer_seconds());
    // Slots 1-30 are kind 6 with y from 1 to 100, slots 31-60 kind 6 with y from 100 to 199, and
    // slots 61-90 kind 7 with y from 1 to 200.
    const std::int32_t kinds[] = {6, 6, 7};
    const std::int32_t y_first[] = {1, 100, 1};
    const std::int32_t y_range[] = {100, 100, 200};
    for (int group = 0; group < 3; ++group) {
        for (int i = 1; i <= 30; ++i) {
            const int slot = 30 * group + i;
            SCOPED_TRACE("slot " + std::to_string(slot));
            // Each draw has its own statement, which fixes the order x, y, n. Swapping two of them
            // would shift every later value in the replay.
            const std::int32_t x = 5 + random_below(w.x_range);
            const std::int32_t y = y_first[group] + random_below(y_range[group]);
            const std::int32_t n = 1 + random_below(4);
            const ParticleRecord& p = stage_tables.particles[slot];
            ASSERT_EQ(p.active, 1);
            EXPECT_EQ(p.kind, kinds[group]);
            EXPECT_EQ(p.x, static_cast<float>(x));
            EXPECT_EQ(p.y, static_cast<float>(y));
            EXPECT_EQ(p.speed, w.speed_base + 0.05f * static_cast<float>(n));
            EXPECT_EQ(p.life, 500);
            EXPECT_EQ(p.vy, 0.0f);
            EXPECT_EQ(p.direction, 0);
            // Stage 4 leaves home_x alone, and it reads 0 here because SetUp zeroed the tables.
            EXPECT_EQ(p.home_x, w.stage == 6 ? x : 0) << "only the village's weather returns home";
        }
    }
    for (int slot = 91; slot <= 100; ++slot) EXPECT_EQ(stage_tables.particles[slot].active, 0);
}

TEST_P(WeatherTest, NoWeatherAtStrippedDetail) {
    // With the default settings from SetUp the same stages get 90 particles, so this value alone
    // turns the weather off.
    settings.detail_level = 0;
    play.stage = GetParam().stage;
    EXPECT_TRUE(load_stage(load_respawn).ok());
    for (int slot = 1; slot <= 100; ++slot) EXPECT_EQ(stage_tables.particles[slot].active, 0) << "slot " << slot;
}

INSTANTIATE_TEST_SUITE_P(Stages, WeatherTest, ::testing::Values(WeatherCase{4, 310, 2.0f}, WeatherCase{6, 410, 1.0f}),
                         [](const auto& param_info) { return "stage" + std::to_string(param_info.param.stage); });

TEST_F(StageLoaderTest, OtherStagesHaveNoWeather) {
    // Stages 4 and 6 are left out because they do have weather. The loads follow each other
    // without clearing the tables.
    for (int stage : {1, 2, 3, 5}) {
        play.stage = stage;
        EXPECT_TRUE(load_stage(load_respawn).ok());
        for (int slot = 1; slot <= 100; ++slot) ASSERT_EQ(stage_tables.particles[slot].active, 0) << stage;
    }
}

TEST_F(StageLoaderTest, FoodIsNumberedInReadingOrderWithDrawnBobGroups) {
    // Row 0 before row 1, each row left to right; only an exact 1 places food.
    install_level(1, "9,1\n0,0,0,0,0,0,0,0,0,0\n0,0,0,0,0,0,0,0,0,0\n",
                  "9,1\n0,1,0,0,2,0,0,0,1,0\n-1,0,0,1,0,0,0,0,0,11\n");
    play.stage = 1;
    stage_tables.food[4].active = 1;  // left from an earlier stage
    const double load_time = timer_seconds();
    // The load reports failure because the files do not match the shipped values, yet the tables
    // are already filled by then, and the checks below read them.
    EXPECT_FALSE(load_stage(load_full).ok()) << "not the shipped files";
    const StageTables& t = stage_tables;
    // The 2, -1 and 11 in the pick text must not count, which leaves columns 1 and 8 of row 0 and
    // column 3 of row 1.
    ASSERT_EQ(t.food_count, 3);

    // The loader seeds once, and stage 1 draws nothing before the food's bob groups.
    seed_random(load_time);
    // A food lies at x = 32 * column + 11 and y = 47 * row + 12, so column 3 of row 1 gives 107
    // and 59.
    const float expected[][2] = {{32 * 1 + 11, 12}, {32 * 8 + 11, 12}, {32 * 3 + 11, 47 + 12}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("food " + std::to_string(k));
        EXPECT_EQ(t.food[k].x, expected[k - 1][0]);
        EXPECT_EQ(t.food[k].y, expected[k - 1][1]);
        EXPECT_EQ(t.food[k].active, 1);
        // One draw per food, in numbering order, so the loop must not skip or repeat a food.
        EXPECT_EQ(t.food[k].kind, 1 + random_below(3));
    }
    EXPECT_EQ(t.food[4].active, 0);
    EXPECT_EQ(t.food_eaten, 0);
}

TEST_F(StageLoaderTest, RestartKeepsFoodAndFliersAndReadsTheMapAgain) {
    // Both loads have to return ok and the second reads the map again, so the shipped files must
    // be in place.
    install_shipped_level(2);
    play.stage = 2;
    ASSERT_TRUE(load_stage(load_full).ok());
    StageTables& t = stage_tables;
    for (int slot = 1; slot <= 5; ++slot) {
        const ObjectRecord& f = t.decorations[slot];
        EXPECT_TRUE(f.kind == 1 || f.kind == 2);
        EXPECT_TRUE(f.frame == 0 || f.frame == 4);
    }
    // These changes stand for play before a lost life. Food and fliers must survive the respawn,
    // while the map cell and the player's x must be put back.
    t.food[2].active = 0;
    t.food[7].active = 0;
    t.food_eaten = 2;
    t.decorations[3].x = 250.5f;
    t.level_map[3][0] = 99;
    t.player.x = 10;
    // auto makes copies here, although t refers to the live tables, so the snapshot does not
    // change with the second load.
    const auto food = t.food;
    const auto decorations = t.decorations;
    const std::int32_t food_count = t.food_count;

    EXPECT_TRUE(load_stage(load_respawn).ok());

    EXPECT_EQ(t.food, food);
    EXPECT_EQ(t.food_count, food_count);
    EXPECT_EQ(t.food_eaten, 2);
    EXPECT_EQ(t.decorations, decorations);
    EXPECT_EQ(t.level_map[3][0], 0) << "the map is read again";
    EXPECT_EQ(t.map_checksum, stage_kinds[2].shipped.map_checksum);
    EXPECT_EQ(t.player.x, 220.0f);
}

TEST_F(StageLoaderTest, FliersAndRisersArePlacedFromTheirDraws) {
    install_shipped_level(2);
    install_shipped_level(3);
    play.stage = 2;
    ASSERT_TRUE(load_stage(load_full).ok());
    // Stage 2 seeds again before the fliers: y, x, a, b, c for each in turn.
    seed_random(timer_seconds());
    for (int slot = 1; slot <= 5; ++slot) {
        SCOPED_TRACE("flier " + std::to_string(slot));
        // The food's draws need no replay because of that second seeding. y is drawn before x,
        // unlike in the weather.
        const std::int32_t y = 1 + random_below(170);
        const std::int32_t x = 1 + random_below(310);
        const std::int32_t a = 1 + random_below(3);
        const std::int32_t b = 1 + random_below(2);
        const std::int32_t c = 1 + random_below(2);
        const ObjectRecord& f = stage_tables.decorations[slot];
        EXPECT_EQ(f.y, static_cast<float>(y));
        EXPECT_EQ(f.x, static_cast<float>(x));
        EXPECT_EQ(f.kind, c);
        // a from 1 to 3 gives speeds of 0.6, 0.7 or 0.8, and b of 1 or 2 gives frame 0 or 4.
        EXPECT_EQ(f.speed, 0.1f * static_cast<float>(a) + 0.5f);
        EXPECT_EQ(f.frame, 4 * b - 4);
    }

    play.stage = 3;
    ASSERT_TRUE(load_stage(load_full).ok());
    // The risers share one x and start at staggered heights, two of them at negative y.
    const float start_y[] = {21, -30, -80};
    for (int slot = 1; slot <= 3; ++slot) {
        const ObjectRecord& r = stage_tables.decorations[slot];
        EXPECT_EQ(r.x, 70.0f);
        EXPECT_EQ(r.y, start_y[slot - 1]);
        EXPECT_EQ(r.frame, 37);
        // The draws are not replayed for stage 3, so any of the three possible speeds, 0.3, 0.4 or
        // 0.5, is accepted.
        EXPECT_TRUE(r.rise_speed == 0.1f * 1 + 0.2f || r.rise_speed == 0.1f * 2 + 0.2f ||
                    r.rise_speed == 0.1f * 3 + 0.2f)
            << r.rise_speed;
    }
}

TEST_F(StageLoaderTest, LiquidStripLiesLowerInTheVolcano) {
    for (int stage : {1, 3}) {
        play.stage = stage;
        // The strip's height depends on play.stage, which therefore has to be set before this
        // call.
        reset_liquid_tiles();
        const float top = stage == 3 ? 130 : 102;
        for (int row = 0; row <= 7; ++row) {
            for (int column = 0; column <= 4; ++column) {
                // Tiles are stored row by row from slot 1, five to a row: row 7, column 4 is slot
                // 40. In stage 3 that tile has y = 130 + 42 = 172 and speed 2.4.
                const ObjectRecord& tile = stage_tables.liquid_tiles[5 * row + column + 1];
                EXPECT_EQ(tile.x, static_cast<float>(100 * column));
                EXPECT_EQ(tile.y, top + static_cast<float>(6 * row));
                EXPECT_EQ(tile.speed, 1.0f + 0.2f * static_cast<float>(row));
            }
        }
    }
    // Stage 3 lays the strip out itself, in both modes.
    stage_tables.liquid_tiles[1].y = 0;
    // play.stage is still 3 from the last pass of the loop, so this respawn lays out the volcano's
    // strip.
    EXPECT_TRUE(load_stage(load_respawn).ok());
    EXPECT_EQ(stage_tables.liquid_tiles[1].y, 130.0f);
}

TEST_F(StageLoaderTest, SpawnTakesSlotsFromOneAndDropsTheHundredAndFirst) {
    // The arguments are kind, x, y, life, vy, direction and speed.
    for (int i = 1; i <= 3; ++i) spawn_particle(2, 10.0f * i, 5, 500, 1.5f, 1, 0.2f);
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(stage_tables.particles[slot].active, 1);
        EXPECT_EQ(stage_tables.particles[slot].x, 10.0f * slot);
    }
    // A hole below the used slots shows that the search starts at slot 1 each time and does not
    // continue after the last slot taken.
    stage_tables.particles[2].active = 0;
    // spawn_particle does not write home_x, so the old 44 stays in the reused record.
    stage_tables.particles[2].home_x = 44;
    spawn_particle(1, 77, 88, 300, 1.0f, 2, 0.5f);
    const ParticleRecord& reused = stage_tables.particles[2];
    EXPECT_EQ(reused, (ParticleRecord{.x = 77, .y = 88, .speed = 0.5f, .vy = 1.0f, .home_x = 44, .frame = 0,
                                      .kind = 1, .direction = 2, .life = 300, .active = 1}));

    // Slots 1 to 3 are taken, so these 97 calls fill the table exactly.
    for (int i = 4; i <= 100; ++i) spawn_particle(6, 1, 1, 500, 0, 0, 2);
    const auto full = stage_tables.particles;
    // With no free slot the call must change nothing: no particle is overwritten to make room.
    spawn_particle(1, 5, 5, 500, 1, 1, 0.2f);
    EXPECT_EQ(stage_tables.particles, full);
}

}  // namespace
