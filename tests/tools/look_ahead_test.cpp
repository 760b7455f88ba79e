// SPDX-License-Identifier: MIT
// The look-ahead's unseen frames are unheard too: a cue or a tune they raise never reaches
// the mixer, and sound comes back when the guard ends.
#include <gtest/gtest.h>

#include <string>

#include "game_copy.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

class LookAheadSound : public PlatformTest {
protected:
    void TearDown() override {
        stop_sound();
        PlatformTest::TearDown();
    }
};

TEST_F(LookAheadSound, CuesRaisedUnderTheGuardAreDropped) {
    ScopedWorkDir game(WithGameData::yes);
    RunOptions options;
    options.wav_file = "look.wav";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    ASSERT_TRUE(start_sound(4, true).ok());
    constexpr std::size_t per_retrace = 800;
    for (int f = 0; f < 40; ++f) {
        if (f == 2) {
            const WorkPageGuard unseen;
            EXPECT_FALSE(sound_requests_heard());
            raise_cue(Cue::menu_move);
            play_music(Music::world1);
        }
        if (f == 30) raise_cue(Cue::menu_move);
        wait_retrace();
    }
    finish_run();
    EXPECT_TRUE(sound_requests_heard());
    const Samples s = wav_samples(read_file("look.wav"));
    EXPECT_EQ(peak(s, 0, 30 * per_retrace), 0) << "nothing of the hidden frames";
    EXPECT_GT(peak(s, 30 * per_retrace, 40 * per_retrace), 500) << "heard again after the guard";
}

}  // namespace
