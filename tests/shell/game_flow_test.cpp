// SPDX-License-Identifier: MIT
// One game run by the shell on the built game folder: intro, play, screenshots, the quit
// question, and the tamper screen for level files that fail their check.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/loaded_records.h"
#include "platform/input.h"
#include "platform/video.h"
#include "shell/game_flow.h"
#include "shell/startup.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "support/test_support.h"

namespace {

class GameFlowTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        play = {};
        start_stage = 1;
        ASSERT_TRUE(start_up(StartOptions{}).ok());
    }
    ScopedWorkDir game_{WithGameData::yes};
};

// Enter leaves the intro at retrace 7; S held in play writes one file per press; Y to the
// quit question ends the game, and a score below the table goes straight back to the caller.
TEST_F(GameFlowTest, ScreenshotsInPlayThenQuitBackToTheCaller) {
    set_script("5 ENTER\n7\n20 S\n28\n40 S\n41\n60 ESC\n70 Y\n");
    EXPECT_EQ(run_until_end([] { run_game(); }), std::nullopt);
    EXPECT_EQ(retrace_count(), 70);
    EXPECT_EQ(std::filesystem::file_size("screenshot1.bmp"), 65078u);
    EXPECT_TRUE(std::filesystem::exists("screenshot2.bmp"));
    EXPECT_FALSE(std::filesystem::exists("screenshot3.bmp"));
    EXPECT_EQ(play.screenshot_number, 3);
    EXPECT_EQ(play.stage, 1);
}

TEST_F(GameFlowTest, ChangedLevelFileEndsOnTheTamperScreen) {
    std::string map = read_file("data/level1map.dat");
    map[map.find_first_of("123456789", map.find('\n'))] = '0';
    write_file("data/level1map.dat", map);
    set_script("5 ENTER\n7\n");
    EXPECT_EQ(run_until_end([] { run_game(); }), 0);
    EXPECT_EQ(retrace_count(), 7);
}

}  // namespace
