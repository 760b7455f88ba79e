// SPDX-License-Identifier: MIT
// The stage intro: what it shows where, how it bobs, and the keys that leave it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/stage_intro.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"
#include "support/test_support.h"

namespace {

// A base set whose food frames 14 and 15 are small solid blocks in two colours.
void make_base_sprites() {
    std::vector<std::vector<std::uint8_t>> records;
    // Frames count from 1 here, but frame_image counts from 0: frame 15, colour 91, is fetched as
    // index 14. The other thirteen are 1 x 1 fillers that keep the food at its proper place in the
    // set.
    for (int frame = 1; frame <= 15; ++frame) {
        const bool food = frame == 14 || frame == 15;
        const int w = food ? 6 : 1;
        const int h = food ? 5 : 1;
        std::vector<std::uint8_t> record(static_cast<std::size_t>(image_record_bytes(w, h)), 0);
        write_image_header(record.data(), w, h);
        // The first 4 bytes are the image header just written; filling from there on colours the
        // pixels without damaging the size.
        if (food) std::fill(record.begin() + 4, record.end(), static_cast<std::uint8_t>(frame == 14 ? 90 : 91));
        records.push_back(record);
    }
    base_sprites = {};
    base_sprites.pixels = encode_sprite_data(records);
    // The count is in 16-bit words, half the byte size, and is set together with the pixels before
    // the set is indexed.
    base_sprites.word_count = static_cast<std::uint32_t>(base_sprites.pixels.size() / 2);
    index_sprite_words(base_sprites);
}

// Returns a copy of page 0, so later drawing cannot change what was captured.
std::vector<std::uint8_t> shown_page() { return {page_data(0), page_data(0) + page_bytes}; }

class StageIntro : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        font_sprites = {};
        font_sprites.file_name = "PFONT1.FNT";
        load_sprite_set(font_sprites);
        make_base_sprites();
        stage_tables = {};
        play = {};
        counters = {};
    }
    void TearDown() override {
        font_sprites = {};
        base_sprites = {};
        PlatformTest::TearDown();
    }
    ScopedWorkDir game_{WithGameData::yes};
};

// Counters before and after a single frame of the intro, with the offset that frame is drawn at. A
// positive offset raises the picture: 1 puts the line at y 38 on y 37, and -1 puts it on y 39.
struct BobCase {
    std::int32_t anim_tick_before;
    std::int32_t bob_phase_before;
    std::int32_t anim_tick_after;
    std::int32_t bob_phase_after;
    int offset;
};

class StageIntroBob : public StageIntro, public ::testing::WithParamInterface<BobCase> {};

TEST_P(StageIntroBob, DrawsTheLinesAndTheFoodRaisedByTheBobOffset) {
    const BobCase& c = GetParam();
    // Without glyphs the expected and the shown page could agree while neither holds any text.
    ASSERT_GT(frame_count(font_sprites), 60) << "the built font";
    play.stage = 4;
    stage_tables.food_frame = 15;
    counters.anim_tick = c.anim_tick_before;
    counters.bob_phase = c.bob_phase_before;
    set_script("1 ENTER\n2\n");  // one frame shown
    set_pages(1, 0);
    show_stage_intro();
    EXPECT_EQ(counters.anim_tick, c.anim_tick_after);
    EXPECT_EQ(counters.bob_phase, c.bob_phase_after);

    const int b = c.offset;
    // The expected picture is built on page 1, because page 0 still holds the intro's frame and is
    // only copied after the drawing.
    set_pages(1, 0);
    clear_screen();
    draw_text(centre_text, 38 - b, "STAGE 4");
    draw_text(centre_text, 68 - b, "WASTELANDS - THE CASTLE");
    draw_text(centre_text, 128 - b, "EAT ALL       TO PASS THE STAGE");
    // The food stands in the gap left in the line of text and moves with the same offset, so the
    // two stay aligned.
    draw_image(105, 122 - b, frame_image(base_sprites, 14), DrawMode::transparent);
    const std::vector<std::uint8_t> expected(work_page(), work_page() + page_bytes);
    const std::vector<std::uint8_t> shown = shown_page();
    EXPECT_TRUE(shown == expected);
    // Checks the food apart from the page comparison, which would also pass if both pages lacked
    // it. With offset 1 the corner is at row 121, column 105, and 91 shows that frame 15 was
    // chosen, not 14.
    EXPECT_EQ(shown[static_cast<std::size_t>((122 - b) * screen_width + 105)], 91) << "the food's corner";
}

// The offset belongs to the phase after the frame: 2 raises by 1, 4 lowers by 1, while 0, 1 and 3
// leave the lines in place. In the cases at tick 10 the phase steps on, and 4 goes back to 1. At
// tick 14 the tick returns to 3 and the phase stays 2.
INSTANTIATE_TEST_SUITE_P(Phases, StageIntroBob,
                         ::testing::Values(BobCase{0, 0, 1, 0, 0}, BobCase{10, 1, 11, 2, 1}, BobCase{10, 2, 11, 3, 0},
                                           BobCase{10, 3, 11, 4, -1}, BobCase{10, 4, 11, 1, 0},
                                           BobCase{14, 2, 3, 2, 1}),
                         [](const auto& param_info) {
                             return "tick" + std::to_string(param_info.param.anim_tick_before) + "_phase" +
                                    std::to_string(param_info.param.bob_phase_before);
                         });

TEST_F(StageIntro, SpaceStillHeldDoesNotSkipIt) {
    play.stage = 1;
    stage_tables.food_frame = 14;
    // Held from the last stage until 3, pressed again at 6, let go at 8.
    set_script("0 SPACE\n3\n6 SPACE\n8\n");
    set_pages(1, 0);
    show_stage_intro();
    // Ending at 8 rules out both early exits: the release at 3 belongs to the old press, and the
    // new press at 6 counts only once it is let go.
    EXPECT_EQ(retrace_count(), 8);
}

TEST_F(StageIntro, EveryStageShowsItsNumberAndTitle) {
    for (int stage = 1; stage <= 6; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        play.stage = stage;
        stage_tables.food_frame = stage % 2 == 1 ? 14 : 15;
        // Zeroed counters give offset 0 on the first frame, as in the first bob case, so the
        // expected lines below use their plain heights.
        counters = {};
        // Script times are absolute retraces, so each stage needs a fresh start for its Enter at 1
        // and release at 2.
        reset_platform();
        set_script("1 ENTER\n2\n");
        show_stage_intro();
        const std::vector<std::uint8_t> shown = shown_page();

        set_pages(1, 0);
        clear_screen();
        draw_text(centre_text, 38, "STAGE " + std::to_string(stage));
        draw_text(centre_text, 68, stage_kinds[stage].title);
        draw_text(centre_text, 128, "EAT ALL       TO PASS THE STAGE");
        // Odd stages use frame 14, index 13 and colour 90; even ones use frame 15, index 14 and
        // colour 91. A food image that ignored the stage tables would fail on one of them.
        draw_image(105, 122, frame_image(base_sprites, stage_tables.food_frame - 1), DrawMode::transparent);
        EXPECT_TRUE(shown == std::vector<std::uint8_t>(work_page(), work_page() + page_bytes));
    }
    // The loop takes its expected titles from the same table as the screen, so a wrong title would
    // pass there; these literals pin the wording.
    EXPECT_EQ(stage_kinds[1].title, "DAZDARIA - THE RIVER");
    EXPECT_EQ(stage_kinds[2].title, "DAZDARIA - THE FOREST");
    EXPECT_EQ(stage_kinds[3].title, "WASTELANDS - THE VOLCANO");
    EXPECT_EQ(stage_kinds[4].title, "WASTELANDS - THE CASTLE");
    EXPECT_EQ(stage_kinds[5].title, "NORTHLANDS - THE LAKES");
    EXPECT_EQ(stage_kinds[6].title, "NORTHLANDS - THE VILLAGE");
}

}  // namespace
