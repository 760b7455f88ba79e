// SPDX-License-Identifier: MIT
// The instruction pages driven by key scripts: turning, pictures, indicator, leaving.
#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screen_fixtures.h"
#include "screens/instructions.h"

namespace {

class InstructionsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Each picture file has its own colour: INST2 is 2, ..., INST6 is 6.
        for (int k = 2; k <= 6; ++k) write_picture("Graphic/INST" + std::to_string(k) + ".bgr", k);
        write_picture("Graphic/MMENU.bgr", 9);
        load_bar_font();
    }
};

// The indicator "< N >" starts at x 283: its glyphs stand at 283, 285, 287, 289, 291.
struct PageSeen {
    int frame;
    int page;
    int picture_colour;
};

TEST_F(InstructionsTest, ArrowsTurnOnePagePerPressWithinOneToSeven) {
    set_script(
        "2 SHOT\n"
        "10 RIGHT\n12\n20 RIGHT\n22\n25 SHOT\n"
        "30 RIGHT\n32\n35 SHOT\n40 RIGHT\n42\n45 SHOT\n50 RIGHT\n52\n55 SHOT\n"
        "60 RIGHT\n62\n65 SHOT\n"
        "70 RIGHT\n72\n75 SHOT\n"            // page 7 stays
        "80 LEFT+RIGHT\n82\n85 SHOT\n"       // Right, then Left: 7 gives 6
        "90 LEFT+RIGHT\n92\n95 SHOT\n"       // 6 stays 6
        "100 LEFT\n102\n110 LEFT\n112\n120 LEFT\n122\n130 LEFT\n132\n140 LEFT\n142\n145 SHOT\n"
        "150 LEFT\n152\n155 SHOT\n"          // page 1 stays
        "160 SPACE+UP+DOWN\n170\n175 SHOT\n"  // nothing
        "180 ESC\n");
    EXPECT_EQ(run_until_end(show_instructions), std::nullopt);
    EXPECT_EQ(retrace_count(), 180) << "leaves with Escape still held";

    const PageSeen seen[] = {
        {2, 1, 2},   {25, 3, 3},  {35, 4, 6},  {45, 5, 4},   {55, 6, 5},   {65, 7, 2},
        {75, 7, 2},  {85, 6, 5},  {95, 6, 5},  {145, 1, 2},  {155, 1, 2},  {175, 1, 2},
    };
    for (const PageSeen& s : seen) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_EQ(shot_pixel(s.frame, 0, 0), s.picture_colour);
        EXPECT_EQ(shot_pixel(s.frame, 287, 192), '0' + s.page);
        EXPECT_EQ(shot_pixel(s.frame, 283, 192), s.page == 1 ? ' ' : '<');
        EXPECT_EQ(shot_pixel(s.frame, 291, 192), s.page == 7 ? ' ' : '>');
    }
    EXPECT_EQ(backdrop_image[4], 9) << "the menu's picture is back in the backdrop";
}

TEST_F(InstructionsTest, EnterStillHeldFromTheMenuDoesNotLeave) {
    set_script("0 ENTER\n5\n20 ENTER\n");
    EXPECT_EQ(run_until_end(show_instructions), std::nullopt);
    EXPECT_EQ(retrace_count(), 20);
}

TEST_F(InstructionsTest, PageTextsStandWhereTheyShould) {
    // The first glyph of a page's first line and of page 6's pickup lines.
    set_script("2 SHOT\n10 RIGHT\n12\n15 SHOT\n"
               "20 RIGHT\n22\n30 RIGHT\n32\n40 RIGHT\n42\n50 RIGHT\n52\n55 SHOT\n60 ENTER\n");
    EXPECT_EQ(run_until_end(show_instructions), std::nullopt);
    EXPECT_EQ(shot_pixel(2, 80, 58), 'T');   // TUVAK INSTRUCTIONS
    EXPECT_EQ(shot_pixel(2, 40, 108), 'P');  // PRESS ESCAPE OR ENTER.
    EXPECT_EQ(shot_pixel(15, 20, 28), 'T');
    EXPECT_EQ(shot_pixel(15, 20, 138), 'Y');  // YOU WILL LOSE A LIFE.
    EXPECT_EQ(shot_pixel(55, 20, 4), 'S');
    const std::pair<int, char> pickup_lines[] = {{71, 'G'}, {97, 'G'}, {127, 'S'}, {153, 'J'}, {177, 'G'}};
    for (const auto& [y, first] : pickup_lines) EXPECT_EQ(shot_pixel(55, 71, y), first) << "y " << y;
}

}  // namespace
