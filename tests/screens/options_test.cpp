// SPDX-License-Identifier: MIT
// The options menu driven by key scripts: latches, wrap of values, edges, Escape.
#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "platform/video.h"
#include "screen_fixtures.h"
#include "screens/options.h"

namespace {

using OptionsTest = ScreenTest;

// Held Down starts a 25-frame glide at frames 0, 25 and 50: the pointer reaches line 4.
TEST_F(OptionsTest, EnterActsOncePerPressAndVolumeWrapsToZero) {
    set_script(
        "0 DOWN\n60\n"
        "80 ENTER\n"        // 75% -> 100%, once however long it is held
        "90 SPACE\n"        // Space alone keeps the latch set...
        "95 ENTER+SPACE\n"  // ...so this is not a new press
        "100\n"
        "110 ENTER\n"  // 100% -> 0%
        "120\n"
        "130 DOWN\n190\n"  // lines 5, 6, 7
        "210 ENTER\n220\n");
    const Settings before = settings;
    EXPECT_EQ(run_until_end(show_options), std::nullopt);
    EXPECT_EQ(settings.volume_level, 0);
    EXPECT_EQ(retrace_count(), 220) << "leaves once Enter is released";
    EXPECT_EQ(settings.game_speed, before.game_speed);
    EXPECT_EQ(settings.music_enabled, before.music_enabled);
    EXPECT_EQ(settings.scroll_continuous, before.scroll_continuous);
}

TEST_F(OptionsTest, EveryLineSwitchesItsSetting) {
    // One Enter on each of lines 1 to 6 on the way down, then BACK.
    std::string script;
    for (int line = 0; line < 7; ++line) {
        const int at = 10 + 100 * line;
        script += std::to_string(at) + " ENTER\n" + std::to_string(at + 5) + "\n";
        script += std::to_string(at + 10) + " DOWN\n" + std::to_string(at + 15) + "\n";
    }
    set_script(script);
    EXPECT_EQ(run_until_end(show_options), std::nullopt);
    EXPECT_EQ(settings.game_speed, 2);
    EXPECT_EQ(settings.palette_file, "BRIGHT.PAL");
    EXPECT_EQ(settings.detail_level, 0);
    EXPECT_EQ(settings.volume_level, 4);
    EXPECT_EQ(settings.music_enabled, 0);
    EXPECT_EQ(settings.scroll_continuous, 1);
}

TEST_F(OptionsTest, EscapeAndTheEdgesDoNothing) {
    set_script(
        "0 ESC\n"
        "10 UP\n"        // on line 1: no move
        "30 ENTER\n40\n"  // still line 1: GAME SPEED
        "50 DOWN+ESC\n300\n"  // walks to line 7 and stays there
        "310 DOWN\n320\n"
        "330 ENTER\n340\n");
    EXPECT_EQ(run_until_end(show_options), std::nullopt);
    EXPECT_EQ(settings.game_speed, 2);
    EXPECT_EQ(retrace_count(), 340);
}

TEST_F(OptionsTest, PaletteSwitchShowsAtOnceAndStays) {
    write_palette("NORMAL.PAL", 10);
    write_palette("BRIGHT.PAL", 50);
    write_picture("Graphic/INST1.bgr", 1);
    set_script(
        "5 SHOT\n"
        "10 DOWN\n20\n"
        "50 ENTER\n51 SHOT\n60\n"
        "70 DOWN\n250\n"
        "260 ENTER\n270\n");
    EXPECT_EQ(run_until_end(show_options), std::nullopt);
    EXPECT_EQ(shot_pixel(5, 300, 190), 1) << "the backdrop";
    EXPECT_EQ(shot_red(5, 1), six_to_eight_bits(10));
    EXPECT_EQ(shot_red(51, 1), six_to_eight_bits(50));
    EXPECT_EQ(settings.palette_file, "BRIGHT.PAL");
    EXPECT_EQ(palette_color(1).r, six_to_eight_bits(50)) << "the menu's palette on return";

    // Reopened: the setting is kept and the pointer starts on line 1 again.
    set_script(after_now({{10, "ENTER"}, {20, ""}, {30, "DOWN"}, {210, ""}, {220, "ENTER"}, {230, ""}}));
    EXPECT_EQ(run_until_end(show_options), std::nullopt);
    EXPECT_EQ(settings.palette_file, "BRIGHT.PAL");
    EXPECT_EQ(settings.game_speed, 2);
}

}  // namespace
