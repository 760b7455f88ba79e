// SPDX-License-Identifier: MIT
// Level files against the tables' room: the largest map and 50 food items fit, anything
// larger is turned away without a write past a table.
#include <string>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "stage/integrity.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

// Feeds level files at and just past the tables' capacity to the two readers and to load_stage.
// SetUp fills the tables with marker values, and the tests then check what a refused file left
// alone. The direct tests read fixtures by path, while the last two write files into the scratch
// directory for a whole stage load to find.
std::string fixture(const std::string& name) { return std::string(TUVAK_FIXTURES_DIR) + "/stage/" + name; }

class LevelFiles : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        play = {};
        stage_tables = {};
        // Set after the clear, which would wipe them. Cells still at -5 and extents still at 4 and
        // 3 show that no map was taken in.
        for (auto& column : stage_tables.level_map) column.fill(-5);
        stage_tables.map_last_column = 4;
        stage_tables.map_last_row = 3;
        for (ObjectRecord& d : stage_tables.decorations) d.x = 123;
    }
    ScopedWorkDir dir_{WithGameData::art};
};

TEST_F(LevelFiles, TheLargestMapFitsWhole) {
    ASSERT_TRUE(read_level_map(fixture("largest_map.dat")).ok());
    const StageTables& t = stage_tables;
    EXPECT_EQ(t.map_last_column, 20);
    EXPECT_EQ(t.map_last_row, 20);
    std::int32_t sum = 0;
    for (int c = 0; c <= 20; ++c) {
        for (int r = 0; r <= 20; ++r) {
            // No cell is 0 or the marker -5, so an unread one shows. Cell 20,20 holds 41, and the
            // 441 cells average 21, which makes the sum 9261.
            ASSERT_EQ(t.level_map[c][r], c + r + 1) << c << "," << r;
            sum += c + r + 1;
        }
    }
    EXPECT_EQ(t.map_checksum, sum);
}

TEST_F(LevelFiles, MapsAnnouncingMoreThanFitAreNotRead) {
    for (const char* name : {"wide_map.dat", "negative_map.dat"}) {
        SCOPED_TRACE(name);
        const auto before = stage_tables.level_map;
        EXPECT_FALSE(read_level_map(fixture(name)).ok());
        EXPECT_EQ(stage_tables.level_map, before);
        EXPECT_EQ(stage_tables.map_last_column, 4);
        EXPECT_EQ(stage_tables.map_last_row, 3);
        EXPECT_EQ(stage_tables.map_checksum, 0);
    }
}

TEST_F(LevelFiles, FiftyFoodItemsFitAndTheFiftyFirstIsRefused) {
    ASSERT_TRUE(read_pick_file(fixture("food_50_pick.dat")).ok());
    EXPECT_EQ(stage_tables.food_count, 50);
    // The last item is in slot 50, so slots count from 1. It lies in column 9, row 4, at x 299 and
    // y 200.
    EXPECT_EQ(stage_tables.food[50].x, 32.0f * 9 + 11);
    EXPECT_EQ(stage_tables.food[50].y, 47.0f * 4 + 12);

    // SetUp does not run between the two reads, so the first file's items are cleared by hand.
    for (ObjectRecord& item : stage_tables.food) item.active = 0;
    stage_tables.food_count = 0;
    EXPECT_FALSE(read_pick_file(fixture("food_51_pick.dat")).ok());
    // The fifty items that fit are placed before the next one is refused.
    EXPECT_EQ(stage_tables.food_count, 50);
    for (const ObjectRecord& d : stage_tables.decorations) EXPECT_EQ(d.x, 123.0f) << "nothing written past the food";
}

TEST_F(LevelFiles, PickFilesAnnouncingMoreRowsThanFitPlaceNothing) {
    EXPECT_FALSE(read_pick_file(fixture("tall_pick.dat")).ok());
    EXPECT_EQ(stage_tables.food_count, 0);
    // The extents of a refused pick file must not replace those of the map.
    EXPECT_EQ(stage_tables.map_last_column, 4);
    EXPECT_EQ(stage_tables.map_last_row, 3);
}

// A map whose cells sum to the shipped value is still refused when it does not fit.
std::string wide_map_with_shipped_sum() {
    // The extent 21,0 announces 22 columns in one row. The first cell carries the whole sum and 21
    // zeros fill the rest, so only the extent can give the file away.
    std::string text = "21,0\n" + std::to_string(stage_kinds[1].shipped.map_checksum);
    for (int i = 0; i < 21; ++i) text += ",0";
    return text + "\n";
}

TEST_F(LevelFiles, OversizedFilesEndABeginningStageOnTheTamperScreen) {
    const std::string shipped_map =
        read_file(std::string(TUVAK_SOURCE_DIR) + "/content/data/level1map.dat");
    const std::string shipped_pick =
        read_file(std::string(TUVAK_SOURCE_DIR) + "/content/data/level1pick.dat");
    struct Case {
        const char* name;
        std::string map;
        std::string pick;
        const char* says;  // the start of the failure: the file and what was found
    };
    const Case cases[] = {
        {"wide map", wide_map_with_shipped_sum(), shipped_pick, "Data/level1map.dat: found the extent 21,0"},
        {"negative map", read_file(fixture("negative_map.dat")), shipped_pick, "Data/level1map.dat: found the extent"},
        {"51 food", shipped_map, read_file(fixture("food_51_pick.dat")), "Data/level1pick.dat: found more than 50"},
        {"tall pick", shipped_map, read_file(fixture("tall_pick.dat")), "Data/level1pick.dat: found the extent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("data/level1map.dat", c.map);
        write_file("data/level1pick.dat", c.pick);
        play.stage = 1;
        const Result<void> loaded = load_stage(load_full);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().starts_with(c.says)) << loaded.error();
        EXPECT_LE(stage_tables.map_last_column, 20);
        EXPECT_LE(stage_tables.map_last_row, 20);
        EXPECT_LE(stage_tables.food_count, 50);
        // All four cases share one SetUp, so the platform is reset here before the next load.
        reset_platform();
    }
}

TEST_F(LevelFiles, ARestartKeepsTheVerifiedMapWhenTheFileNoLongerFits) {
    write_file("data/level1map.dat", read_file(std::string(TUVAK_SOURCE_DIR) + "/content/data/level1map.dat"));
    play.stage = 1;
    EXPECT_TRUE(load_stage(load_respawn).ok());
    const auto verified = stage_tables.level_map;
    // Column 9 instead of the marker 4 proves that the first load read the map. Without that, the
    // check below would only compare markers.
    ASSERT_EQ(stage_tables.map_last_column, 9);

    write_file("data/level1map.dat", read_file(fixture("wide_map.dat")));
    EXPECT_TRUE(load_stage(load_respawn).ok());
    EXPECT_EQ(stage_tables.level_map, verified);
    EXPECT_EQ(stage_tables.map_last_column, 9);
    EXPECT_EQ(stage_tables.map_last_row, 6);
}

}  // namespace
