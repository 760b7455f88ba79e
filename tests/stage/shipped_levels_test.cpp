// SPDX-License-Identifier: MIT
// The six shipped stages: their files match the built-in check values, every start stands
// on a floor, every fall ends on a floor and every food item can be eaten.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "stage/integrity.h"
#include "stage/level_walk.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

std::string source_level(int stage, const char* part) {
    return std::string(TUVAK_SOURCE_DIR) + "/content/data/level" + std::to_string(stage) + part + ".dat";
}

int gap_cells(const LevelGrid& grid) {
    int gaps = 0;
    for (int row = 0; row <= 5; ++row) {
        for (int column = 1; column <= 8; ++column) gaps += grid.at(column, row) == 0;
    }
    return gaps;
}

class ShippedLevel : public PlatformTest, public ::testing::WithParamInterface<int> {
protected:
    int stage() const { return GetParam(); }
    std::vector<std::int32_t> map_numbers() const { return read_level_numbers(source_level(stage(), "map")); }
    std::vector<std::int32_t> pick_numbers() const { return read_level_numbers(source_level(stage(), "pick")); }

    // The stage as the loader sets it up on a restart: start positions and map.
    void load_for_restart() {
        write_file("data/level" + std::to_string(stage()) + "map.dat", read_file(source_level(stage(), "map")));
        play.stage = stage();
        stage_tables = {};
        EXPECT_TRUE(load_stage(load_respawn).ok());
    }
};

TEST_P(ShippedLevel, FilesMatchTheBuiltInValues) {
    const std::vector<std::int32_t> map = map_numbers();
    const std::vector<std::int32_t> pick = pick_numbers();
    ASSERT_GE(map.size(), 2u);
    ASSERT_GE(pick.size(), 2u);
    EXPECT_EQ(map[0], 9);
    EXPECT_EQ(map[1], 6);
    EXPECT_EQ(pick[0], map[0]);
    EXPECT_EQ(pick[1], map[1]);
    ASSERT_EQ(map.size(), 2u + 10 * 7) << "cells for the announced extent";
    ASSERT_EQ(pick.size(), map.size());

    std::int32_t checksum = 0;
    for (std::size_t i = 2; i < map.size(); ++i) checksum += map[i];
    std::int32_t food = 0;
    for (std::size_t i = 2; i < pick.size(); ++i) food += pick[i] == 1;
    EXPECT_EQ(checksum, stage_kinds[stage()].shipped.map_checksum);
    EXPECT_EQ(food, stage_kinds[stage()].shipped.food_count);
}

TEST_P(ShippedLevel, TilesAreKnownFramesAndTheBottomRowIsWhole) {
    const LevelGrid grid = grid_of(map_numbers());
    for (int row = 0; row <= grid.last_row; ++row) {
        for (int column = 0; column <= grid.last_column; ++column) {
            const int cell = grid.at(column, row);
            EXPECT_TRUE(cell >= 0 && cell <= 13) << "cell " << column << "," << row << " holds " << cell;
        }
    }
    // Row 5 is the floor every fall ends on at the latest.
    for (int column = 1; column <= 8; ++column) EXPECT_NE(grid.at(column, 5), 0) << "column " << column;
}

// Bodies fall only inside 30 < x < 247, so over a gap in column 8 (x 256-287) they walk on
// the air to the shaft: the hole would show and drop nobody.
TEST_P(ShippedLevel, EveryGapDropsAWalkerOntoAFloor) {
    const LevelGrid grid = grid_of(map_numbers());
    for (int row = 0; row <= 5; ++row) {
        for (int column = 1; column <= 8; ++column) {
            if (grid.at(column, row) != 0) continue;
            bool drops = false;
            for (int x = 32 * column; x < 32 * column + 32; ++x) drops |= can_fall_at(static_cast<float>(x));
            EXPECT_TRUE(drops) << "gap " << column << "," << row << " drops nobody";
            bool floor_below = false;
            for (int below = row + 1; below <= grid.last_row; ++below) floor_below |= grid.at(column, below) != 0;
            EXPECT_TRUE(floor_below) << "gap " << column << "," << row << " has no floor below";
        }
    }
}

TEST_P(ShippedLevel, HeroAndEnemiesStartOnFloors) {
    ScopedWorkDir dir{WithGameData::art};
    load_for_restart();
    const StageTables& t = stage_tables;
    auto expect_on_floor = [&](const ObjectRecord& body, const std::string& who) {
        SCOPED_TRACE(who);
        const int row = (static_cast<int>(body.y) - 1) / 47;
        ASSERT_EQ(body.y, static_cast<float>(47 * row + 1)) << "stands on a row";
        for (int column : support_columns(body.x, body.facing)) {
            EXPECT_NE(t.level_map[column][row], 0) << "foot over column " << column << " of row " << row;
        }
    };
    expect_on_floor(t.player, "hero");
    int enemies = 0;
    for (int slot = 1; slot <= 4; ++slot) {
        if (t.enemies[slot].active != 1) continue;
        ++enemies;
        expect_on_floor(t.enemies[slot], "enemy " + std::to_string(slot));
    }
    EXPECT_EQ(enemies, stage() == 6 ? 4 : 3);
}

TEST_P(ShippedLevel, EveryFoodItemCanBeEaten) {
    ScopedWorkDir dir{WithGameData::art};
    load_for_restart();
    const LevelGrid grid = grid_of(map_numbers());
    const std::vector<FoodSpot> food = food_of(pick_numbers());
    const ObjectRecord& hero = stage_tables.player;
    const Reach reach = explore_level(grid, food, {hero.x, hero.y, hero.facing});
    for (const std::string& fault : reach.faults) ADD_FAILURE() << fault;
    for (std::size_t i = 0; i < food.size(); ++i) {
        EXPECT_TRUE(reach.eaten[i]) << "food at column " << food[i].column << ", row " << food[i].row;
    }
}

// A floor whose both ends drop the hero to the floor below needs room between the drops: the
// walkers below follow the hero's x, and the drops of a single cell lie so close together
// that one of them guards both, so the hero could never leave.
TEST_P(ShippedLevel, EveryFloorWithoutAShaftIsTwoCellsWide) {
    const LevelGrid grid = grid_of(map_numbers());
    for (int row = 0; row <= 4; ++row) {
        for (int first = 1; first <= 8; ++first) {
            if (grid.at(first, row) == 0 || grid.at(first - 1, row) != 0) continue;
            int last = first;
            while (grid.at(last + 1, row) != 0) ++last;
            if (last >= 8) continue;  // its right end reaches the right shaft
            EXPECT_GE(last - first + 1, 2) << "floor at columns " << first << "-" << last << " of row " << row;
        }
    }
}

// No trap: wherever the hero gets to, with the pods in any colour it can leave them in, every
// food item can still be eaten.
TEST_P(ShippedLevel, EveryFoodItemStaysReachableFromEveryState) {
    ScopedWorkDir dir{WithGameData::art};
    load_for_restart();
    const ObjectRecord& hero = stage_tables.player;
    for (const std::string& trap : find_traps(grid_of(map_numbers()), food_of(pick_numbers()), {hero.x, hero.y, hero.facing})) {
        ADD_FAILURE() << trap;
    }
}

// The search sees the shaft that closes: a floor whose only way on is the left shaft, and an
// item only its rise passes. After the third bounce the pod is red and the item is out of
// reach from the floor; with a floor to the right pod the other pod turns it brown again.
TEST(TrapSearch, FindsAShaftClosedByARedPod) {
    for (const bool way_to_right_pod : {false, true}) {
        SCOPED_TRACE(way_to_right_pod ? "a way to the right pod" : "the left pod only");
        LevelGrid grid;
        grid.last_column = 9;
        grid.last_row = 6;
        for (int column = 0; column <= (way_to_right_pod ? 9 : 4); ++column) grid.cells[column][5] = 1;
        const std::vector<FoodSpot> food{{0, 0}};
        EXPECT_EQ(find_traps(grid, food, {100, 236, 2}).empty(), way_to_right_pod);
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, ShippedLevel, ::testing::Range(1, 7),
                         [](const auto& param_info) { return "stage" + std::to_string(param_info.param); });

TEST(ShippedLevels, EachStageHasMoreFoodAndNoFewerGaps) {
    for (int stage = 2; stage <= 6; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        EXPECT_GT(stage_kinds[stage].shipped.food_count, stage_kinds[stage - 1].shipped.food_count);
        const LevelGrid before = grid_of(read_level_numbers(source_level(stage - 1, "map")));
        const LevelGrid now = grid_of(read_level_numbers(source_level(stage, "map")));
        EXPECT_GE(gap_cells(now), gap_cells(before));
    }
}

}  // namespace
