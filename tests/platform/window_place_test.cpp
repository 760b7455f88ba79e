// SPDX-License-Identifier: MIT
#include "platform/window_place.h"

#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/input.h"
#include "support/test_support.h"

namespace {

TEST(WindowPlace, ReadsTheLineAfterTheComments) {
    struct Case {
        const char* text;
        WindowPlace place;
    };
    const Case cases[] = {
        {"10 20 640 480\n", {10, 20, 640, 480}},
        {"# where\r\n-1280 0 960 720\r\n", {-1280, 0, 960, 720}},  // a display left of the first
        {"\n  7\t8 320 240  ", {7, 8, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<WindowPlace> place = parse_window_place(c.text, "w.txt");
        ASSERT_TRUE(place) << place.error();
        EXPECT_EQ(place.value(), c.place);
        // Formatting must give text that parses back to the same four numbers, negative positions
        // included.
        EXPECT_EQ(parse_window_place(format_window_place(c.place), "w.txt").value(), c.place);
    }
}

TEST(WindowPlace, RefusesABrokenFileNamingTheLine) {
    struct Case {
        const char* text;
        const char* message_start;
    };
    const Case cases[] = {
        {"# only a comment\n", "w.txt: found no line"},
        {"#\n10 20 640\n", "w.txt:2: found \"10 20 640\""},
        {"10 20 640 480 5\n", "w.txt:1: found"},
        {"10 20 0 480\n", "w.txt:1: found a window of 0 x 480"},
        {"10 20 99999999 480\n", "w.txt:1: found"},
        {"10 20 640 480x\n", "w.txt:1: found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<WindowPlace> place = parse_window_place(c.text, "w.txt");
        ASSERT_FALSE(place);
        // Only the start is compared, which fixes the file name and line number but leaves the
        // rest of the wording free.
        EXPECT_TRUE(place.error().starts_with(c.message_start)) << place.error();
    }
}

TEST(WindowPlace, FitsOnlyWhollyOnOneDisplay) {
    // As x, y, width and height, the second display covers columns 1920 to 3199 and rows 0 to
    // 1023.
    const std::array<WindowPlace, 2> displays{{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}};
    // Filling a display exactly still fits, so the far edges may coincide.
    EXPECT_TRUE(fits_a_display({0, 0, 1920, 1080}, displays));
    // The right edge is 2000 + 960 = 2960, within 3200, and the foot is 100 + 720 = 820, within
    // 1024.
    EXPECT_TRUE(fits_a_display({2000, 100, 960, 720}, displays));
    EXPECT_FALSE(fits_a_display({1500, 100, 960, 720}, displays));  // across the two
    EXPECT_FALSE(fits_a_display({-1, 0, 640, 480}, displays));
    EXPECT_FALSE(fits_a_display({100, -1, 640, 480}, displays));  // above the first's top
    EXPECT_FALSE(fits_a_display({2000, -30, 960, 720}, displays));  // above the second's top
    EXPECT_FALSE(fits_a_display({2000, 400, 960, 720}, displays));  // below the second's foot
}

// In the player's own folder when the game folder cannot be written, made on the way.
TEST(WindowPlace, IsKeptInTheSaveFolder) {
    const ScopedWorkDir dir;
    std::filesystem::create_directories("game/data");
    set_file_folders("game", "user");
    // Before the first save the read succeeds and holds no place, so a missing file is not an
    // error.
    EXPECT_FALSE(read_window_place().value().has_value());
    ASSERT_TRUE(write_window_place({30, 40, 700, 525}));
    EXPECT_TRUE(std::filesystem::exists("user/data/window.txt"));
    EXPECT_EQ(read_window_place().value(), (WindowPlace{30, 40, 700, 525}));
    // The folders set here outlive this test's objects, so they are put back for the tests that
    // run after it.
    set_file_folders(".", ".");
}

}  // namespace
