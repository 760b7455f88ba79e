// SPDX-License-Identifier: MIT
// The BEST JUMPERS screen driven by key scripts: which keys leave it and when it returns.
#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screen_fixtures.h"
#include "screens/high_scores.h"

namespace {

using HighScoreScreenTest = ScreenTest;

TEST_F(HighScoreScreenTest, OnlyANewEnterOrSpaceLeavesOnceBothAreReleased) {
    write_picture("Graphic/INST1.bgr", 3);
    write_picture("Graphic/MMENU.bgr", 4);
    set_script(
        "0 ENTER+ESC\n"  // Enter still held from the menu; Escape is not read
        "20 ESC\n30\n"
        "40 SPACE\n45 ENTER+SPACE\n50 ENTER\n60\n");
    EXPECT_EQ(run_until_end([] { show_high_scores(); }), std::nullopt);
    EXPECT_EQ(retrace_count(), 60);
    EXPECT_EQ(backdrop_image[4], 4) << "the menu's picture is back in the backdrop";
}

TEST_F(HighScoreScreenTest, BackdropScrollsTwoPixelsAFrameAndWraps) {
    std::vector<std::uint8_t> page(page_bytes, 1);
    for (int y = 0; y < screen_height; ++y) page[static_cast<std::size_t>(y) * screen_width] = 2;
    const std::vector<std::uint8_t> file = encode_block_file(page, 254);
    write_file("Graphic/INST1.bgr", std::string(file.begin(), file.end()));
    // The frame shown at retrace n was drawn with sx = 2 (n - 1) modulo 320.
    set_script("1 SHOT\n2 SHOT\n161 SHOT\n200 ENTER\n210\n");
    EXPECT_EQ(run_until_end([] { show_high_scores(); }), std::nullopt);
    EXPECT_EQ(shot_pixel(1, 0, 199), 2);
    EXPECT_EQ(shot_pixel(2, 318, 199), 2);
    EXPECT_EQ(shot_pixel(2, 0, 199), 1);
    EXPECT_EQ(shot_pixel(161, 0, 199), 2) << "back at the start after 160 frames";
}

}  // namespace
