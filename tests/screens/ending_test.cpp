// SPDX-License-Identifier: MIT
// The ending scene: its length in both speeds, Escape, the sprite set it leaves behind, and
// its timeline traced by hand from the rules with a sprite set of coloured blocks.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/ending.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "support/test_support.h"

namespace {

class EndingTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        settings = {};
        counters = {};
        RunOptions options;
        options.frame_limit = 12000;
        ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
        font_sprites.file_name = "PFONT1.FNT";
        load_sprite_set(font_sprites);
        main_sprites = {};
    }
    void TearDown() override {
        finish_run();
        font_sprites = {};
        main_sprites = {};
        PlatformTest::TearDown();
    }
    ScopedWorkDir game{WithGameData::yes};
};

void expect_main_sprites_back() {
    EXPECT_EQ(main_sprites.file_name, "Graphic/MAIN.spr");
    EXPECT_EQ(frame_count(main_sprites), 35);
}

TEST_F(EndingTest, RunsItsWholeLengthOnceAFrameOrTwiceInSlow) {
    const struct {
        std::int32_t game_speed;
        std::int64_t retraces;
    } cases[] = {{1, 3491}, {2, 2 * 3491}};
    for (const auto& c : cases) {
        SCOPED_TRACE("game speed " + std::to_string(c.game_speed));
        settings.game_speed = c.game_speed;
        const std::int64_t start = retrace_count();
        EXPECT_EQ(run_until_end(play_ending), std::nullopt);
        EXPECT_EQ(retrace_count() - start, c.retraces);
        expect_main_sprites_back();
    }
}

TEST_F(EndingTest, EscapeEndsItEarlyOnceAHeldOneIsLetGo) {
    // Held from before: the scene waits for its release and then runs; a new press ends it
    // after that frame, and the wrap-up waits for the release again.
    set_script("0 ESC\n10\n100 ESC\n105\n");
    EXPECT_EQ(run_until_end(play_ending), std::nullopt);
    EXPECT_EQ(retrace_count(), 105);
    expect_main_sprites_back();
}

TEST_F(EndingTest, ShippedSpritesHoldEveryFrameOfTheScene) {
    SpriteSet end;
    end.file_name = "Graphic/END.spr";
    load_sprite_set(end);
    ASSERT_EQ(frame_count(end), 22);
    // The hero frames share one corner and one foot row, so the body stays put as they change.
    for (int k = 0; k <= 20; ++k) {
        SCOPED_TRACE("frame index " + std::to_string(k));
        EXPECT_EQ(image_height(frame_image(end, k)), 30);
    }
}

// Frame index k of the fixture set: a 4 x 4 block of colour 100 + k; the belt (12) is 2 x 2,
// so it can be told apart from the hero it is drawn over.
void write_block_sprites() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int k = 0; k < 22; ++k) {
        const int side = k == 12 ? 2 : 4;
        std::vector<std::uint8_t> image(image_record_bytes(side, side), static_cast<std::uint8_t>(100 + k));
        write_image_header(image.data(), side, side);
        frames.push_back(image);
    }
    const std::vector<std::uint8_t> file = encode_block_file(encode_sprite_data(frames), 253);
    write_file("Graphic/END.spr", std::string(file.begin(), file.end()));
    const std::vector<std::uint8_t> page(page_bytes, 3);
    const std::vector<std::uint8_t> backdrop = encode_block_file(page, 254);
    write_file("Graphic/END.bgr", std::string(backdrop.begin(), backdrop.end()));
    const std::vector<std::uint8_t> clear(page_bytes, 0);
    const std::vector<std::uint8_t> front = encode_block_file(clear, 254);
    write_file("Graphic/ENDFRONT.bgr", std::string(front.begin(), front.end()));
}

int shown_pixel(std::int64_t frame, int x, int y) {
    const std::string bmp = read_file("shot" + std::to_string(frame) + ".bmp");
    const std::size_t at = 1078 + static_cast<std::size_t>(screen_height - 1 - y) * screen_width + x;
    return at < bmp.size() ? static_cast<unsigned char>(bmp[at]) : -1;
}

TEST_F(EndingTest, TimelineTracedByHand) {
    write_block_sprites();
    // Counters from 0: frame f has anim_tick (f - 1) mod 10 + 1 and aux_phase (f - 1) mod 18
    // + 1; walk_phase advances on frames 7, 17, ... and bob_phase on 6, 16, ... The pause
    // doubles t over frames 1920-1989, so from frame 1990 on t = f + 70.
    const struct {
        std::int64_t frame;
        int x;
        int hero_colour;
        int picture_colour;  // at (40, 40): frame 21 while walk_phase is 3 or 4
        int belt_colour;     // at the hero's corner, where the belt lies once t > 2299
        const char* what;
    } cases[] = {
        {100, 80, 102, 121, 102, "walking in: x 80 after 100 steps, walk_phase 3"},
        {300, 143, 113, 121, 113, "talking: bob_phase 1 after 30 toggles"},
        {1950, 143, 104, 121, 104, "the pause: t 1980"},
        {2010, 143, 105, 3, 105, "first belt step on frame 2002 (aux_phase 4)"},
        {2200, 143, 111, 3, 111, "seven steps reach 11; t 2270 shows no belt yet"},
        {2300, 143, 115, 121, 112, "beltless talk, t 2370: the belt lies where the hero stood"},
        {3400, 280, 117, 3, 117, "walking off since frame 3230: 171 steps of 0.8"},
    };
    std::string script;
    for (const auto& c : cases) script += std::to_string(c.frame) + " SHOT\n";
    set_script(script);
    EXPECT_EQ(run_until_end(play_ending), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown_pixel(c.frame, c.x + 3, 73), c.hero_colour);
        EXPECT_EQ(shown_pixel(c.frame, c.x - 1, 71), 3) << "the hero's left edge";
        EXPECT_EQ(shown_pixel(c.frame, c.x, 70), c.belt_colour);
        EXPECT_EQ(shown_pixel(c.frame, 40, 40), c.picture_colour);
    }
}

}  // namespace
