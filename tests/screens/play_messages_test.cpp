// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include "assets/loaded_records.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "screens/play_messages.h"
#include "support/test_support.h"

namespace {

// A window the player has looked away from, with no key held.
class AwayBackend final : public Backend {
public:
    Result<void> open(int) override { return {}; }
    void retrace(std::int64_t, const std::uint8_t*, const std::array<Rgb8, 256>&) override {}
    bool away() const override { return true; }
};

class LookAwayTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        settings = {};
        ASSERT_TRUE(start_run(std::make_unique<AwayBackend>(), RunOptions{}).ok());
    }
};

// Looking away opens play's own pause through Escape; any other screen keeps the keys the
// player holds, so a menu or a message is never left behind by a lost focus.
TEST_F(LookAwayTest, EscapeOnlyInPlayFrames) {
    present_frame();
    EXPECT_FALSE(key_down(key::escape)) << "a frame outside play";
    show_play_frame();
    EXPECT_TRUE(key_down(key::escape)) << "a frame of play";
    present_frame();
    EXPECT_FALSE(key_down(key::escape)) << "the next frame outside play";
}

}  // namespace
