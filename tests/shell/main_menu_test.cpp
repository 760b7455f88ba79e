// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/input.h"
#include "platform/video.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "support/test_support.h"

namespace {

class MainMenuTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        play = {};
        ASSERT_TRUE(start_up(StartOptions{}).ok());
    }
    ScopedWorkDir game_{WithGameData::yes};
};

// Entries glide one every 25 frames: held Down reaches QUIT at frame 100 and its glide ends
// at 125. While Down stays held on QUIT, Enter is not acted upon.
TEST_F(MainMenuTest, HeldDownWalksToQuitAndBlocksEnterThere) {
    set_script("0 DOWN\n130 DOWN+ENTER\n200 ENTER\n");
    EXPECT_EQ(run_until_end([] { run_main_menu(); }), 0);
    EXPECT_EQ(retrace_count(), 200);
}

// Enter held when the menu appears keeps it waiting until released. Were it not, held Down
// would reach QUIT by frame 125 and the held Enter would quit at frame 300.
TEST_F(MainMenuTest, EnterHeldAtStartWaitsForRelease) {
    set_script("0 DOWN+ENTER\n300 ENTER\n400\n410 DOWN\n540 ENTER\n");
    EXPECT_EQ(run_until_end([] { run_main_menu(); }), 0);
    EXPECT_EQ(retrace_count(), 540);
}

TEST_F(MainMenuTest, OneScreenshotPerPressOfS) {
    set_script("10 S\n40\n50 S\n55\n60 DOWN\n200 ENTER\n");
    EXPECT_EQ(run_until_end([] { run_main_menu(); }), 0);
    EXPECT_EQ(std::filesystem::file_size("screenshot1.bmp"), 65078u);
    EXPECT_TRUE(std::filesystem::exists("screenshot2.bmp"));
    EXPECT_FALSE(std::filesystem::exists("screenshot3.bmp"));
    EXPECT_EQ(play.screenshot_number, 3);
}

}  // namespace
