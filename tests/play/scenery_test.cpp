// SPDX-License-Identifier: MIT
// Drawing the play field: tiles where the map and the camera put them, the liquid strip's
// drift and wrap, and the background layers' offsets from the hero's height.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/play_fixture.h"
#include "play/scenery.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

class SceneryTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        set_pages(1, 0);
        clear_screen();
    }
};

void fill_picture(PictureBuffer& picture, int width, int height, std::uint8_t colour) {
    picture.fill(0);
    write_image_header(picture.data(), width, height);
    std::fill(picture.begin() + 4, picture.begin() + 4 + width * height, colour);
}

// The fixture's tiles are 32 x 47 with colour only in rows 31 to 46.
TEST_F(SceneryTest, TilesSitAtTheirCellLessTheCamera) {
    StageTables& t = stage_tables;
    t.level_map = {};
    t.map_last_column = 3;
    t.map_last_row = 2;
    t.level_map[2][1] = 5;
    t.level_map[0][2] = 7;
    t.level_map[4][1] = 6;  // past the last column: not drawn
    t.scroll_x = 3;
    t.scroll_y = 10;
    draw_tiles();
    struct Spot {
        int x, y;
        std::uint8_t colour;
    };
    // Cell (2, 1) at (61, 37): its colour from (61, 68) to (92, 83).
    for (const Spot& s : {Spot{61, 68, 5}, Spot{92, 83, 5}, Spot{60, 68, 0}, Spot{93, 83, 0}, Spot{61, 67, 0},
                          Spot{61, 84, 0}, Spot{0, 115, 7}, Spot{28, 130, 7}, Spot{29, 130, 0}}) {
        EXPECT_EQ(pixel_at(1, s.x, s.y), s.colour) << "at " << s.x << ", " << s.y;
    }
    const std::uint8_t* page = work_page();
    EXPECT_EQ(std::count(page, page + page_bytes, 6), 0);
}

TEST_F(SceneryTest, LiquidTilesDriftLeftAndWrapBy500PastMinus99) {
    struct Case {
        int stage;
        float x, speed, after;
    };
    // Stage 3's lava moves at half speed.
    for (const Case& c : {Case{1, -98.5f, 1.0f, 400.5f}, Case{1, -98.0f, 1.0f, -99.0f}, Case{1, 50.0f, 1.4f, 48.6f},
                          Case{3, -98.5f, 1.0f, -99.0f}, Case{3, -98.5f, 2.0f, 400.5f}}) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " x " << c.x << " speed " << c.speed);
        for (ObjectRecord& tile : stage_tables.liquid_tiles) tile = ObjectRecord{.x = 2000};
        stage_tables.liquid_tiles[7] = ObjectRecord{.x = c.x, .speed = c.speed};
        play.stage = c.stage;
        counters.wobble_phase = 1;
        update_liquid();
        EXPECT_EQ(stage_tables.liquid_tiles[7].x, c.after);
    }
}

// A 100 x 6 tile of the wobble phase's colour at x, y - layer_scroll_y + layer_scroll_max.
TEST_F(SceneryTest, LiquidTilesFollowTheLayerScroll) {
    for (ObjectRecord& tile : stage_tables.liquid_tiles) tile = ObjectRecord{.x = 2000};
    stage_tables.liquid_tiles[1] = ObjectRecord{.x = 10, .y = 20};
    stage_tables.layer_scroll_max = 74;
    stage_tables.layer_scroll_y = 30;
    counters.wobble_phase = 2;
    update_liquid();
    for (const auto& [x, y, colour] : {std::tuple{10, 64, 61}, {109, 69, 61}, {9, 64, 0}, {110, 69, 0},
                                       {10, 63, 0}, {10, 70, 0}}) {
        EXPECT_EQ(pixel_at(1, x, y), colour) << "at " << x << ", " << y;
    }
}

// Layer 3 fills the page; the backdrop (a 10-row strip here) lies at layer_scroll_max -
// layer_scroll_y and layer 2 (40 rows) at -layer_scroll_y.
TEST_F(SceneryTest, LayersScrollByHalfTheHerosHeight) {
    struct Case {
        float hero_y;
        int alive;
        int scroll;  // layer_scroll_y after the frame
    };
    // Half of y - 228 plus 74, halves to even; from y 228 down the bottom; a dead hero
    // leaves the layers where they were (12).
    for (const Case& c : {Case{128, 1, 24}, Case{129, 1, 24}, Case{131, 1, 26}, Case{228, 1, 74}, Case{300, 1, 74},
                          Case{-49, 1, -64}, Case{-50, 1, 12}, Case{128, 0, 12}}) {
        SCOPED_TRACE(testing::Message() << "hero y " << c.hero_y << " alive " << c.alive);
        SetUp();
        fill_picture(layer3_image, 320, 200, 1);
        fill_picture(backdrop_image, 320, 10, 2);
        fill_picture(layer2_image, 320, 40, 3);
        stage_tables.layer_scroll_max = 74;
        stage_tables.layer_scroll_y = 12;
        stage_tables.player.y = c.hero_y;
        stage_tables.player.alive = c.alive;
        draw_layers();
        EXPECT_EQ(stage_tables.layer_scroll_y, c.scroll);
        // Drawn in this order: layer 3, the backdrop, layer 2.
        const auto expected = [&](int y) {
            if (y >= -c.scroll && y < 40 - c.scroll) return 3;
            if (y >= 74 - c.scroll && y < 84 - c.scroll) return 2;
            return 1;
        };
        for (int y = 0; y < screen_height; ++y) ASSERT_EQ(pixel_at(1, 5, y), expected(y)) << "row " << y;
    }
}

}  // namespace
