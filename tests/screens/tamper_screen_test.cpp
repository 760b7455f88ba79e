// SPDX-License-Identifier: MIT
// The tamper screen a failed check of the level files leads to.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/video.h"
#include "screens/tamper_screen.h"
#include "support/test_support.h"

namespace {

class TamperScreen : public PlatformTest {};

TEST_F(TamperScreen, WaitsForAFreshKeyShowsTheMessageAndEnds) {
    // Escape held from before must be let go first; then Enter ends it on its release.
    set_script("0 ESC\n5\n9 ENTER\n12\n");
    EXPECT_EQ(run_until_end([] { show_tamper_screen(); }), 0);
    EXPECT_EQ(retrace_count(), 12);

    const std::vector<std::uint8_t> shown(page_data(0), page_data(0) + page_bytes);
    set_pages(1, 0);
    clear_screen();
    text_at(1, 1, "YOU HAVE BEEN TAMPERING WITH THE");
    text_at(2, 1, "GAME DAT FILES. PLEASE RE-UNZIP");
    text_at(3, 1, "THE ORIGINAL ARCHIVE TO BE ABLE");
    text_at(4, 1, "TO PLAY THE GAME. CHEATING IS BAD.");
    text_at(5, 1, "PRESS ENTER OR ESCAPE TO EXIT.");
    text_at(7, 1, "END OF MESSAGE.");
    const std::vector<std::uint8_t> expected(work_page(), work_page() + page_bytes);
    EXPECT_TRUE(shown == expected) << "the message as the built-in font shows it";
    EXPECT_NE(std::count(shown.begin(), shown.end(), 15), 0);
}

TEST_F(TamperScreen, EscapeEndsItToo) {
    set_script("3 ESC\n4\n");
    EXPECT_EQ(run_until_end([] { show_tamper_screen(); }), 0);
    EXPECT_EQ(retrace_count(), 4);
}

}  // namespace
