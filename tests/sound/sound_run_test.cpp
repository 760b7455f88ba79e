// SPDX-License-Identifier: MIT
// The game's sound through the platform, headless: cues and levels as a session would raise
// them, and the WAV the run writes.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

class SoundRunTest : public PlatformTest {
protected:
    void TearDown() override {
        stop_sound();
        PlatformTest::TearDown();
    }
};

// Runs retraces 0 .. retraces-1, calling at(F) during retrace F, and returns the WAV's samples.
Samples run_session(int volume, bool music, int retraces, const std::function<void(int)>& at) {
    RunOptions options;
    options.wav_file = "session.wav";
    EXPECT_TRUE(start_run(make_headless_backend(), options).ok());
    EXPECT_TRUE(start_sound(volume, music).ok());
    for (int f = 0; f < retraces; ++f) {
        at(f);
        wait_retrace();
    }
    finish_run();
    stop_sound();
    return wav_samples(read_file("session.wav"));
}

constexpr std::size_t per_retrace = 800;

TEST_F(SoundRunTest, ACueRaisedDuringRetraceFSoundsInThatRetracesFrames) {
    ScopedWorkDir game(WithGameData::yes);
    for (const int f : {0, 1, 7, 30}) {
        SCOPED_TRACE("retrace " + std::to_string(f));
        const Samples s = run_session(3, true, f + 3, [&](int now) {
            if (now == f) raise_cue(Cue::menu_move);
        });
        ASSERT_EQ(s.size(), 2 * per_retrace * static_cast<std::size_t>(f + 3));
        EXPECT_EQ(peak(s, 0, f * per_retrace), 0) << "nothing before it";
        EXPECT_GT(peak(s, f * per_retrace, f * per_retrace + 48), 500) << "loud within its first millisecond";
    }
}

TEST_F(SoundRunTest, Volume0IsAllZerosWhateverIsRaised) {
    ScopedWorkDir game(WithGameData::yes);
    const Samples s = run_session(0, true, 120, [](int f) {
        if (f == 0) play_music(Music::world1);
        if (f % 10 == 5) raise_cue(static_cast<Cue>(f % cue_count), f);
    });
    ASSERT_EQ(s.size(), 2 * per_retrace * 120);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; }));
}

TEST_F(SoundRunTest, MusicOffKeepsTheEffectsAndOnlyThem) {
    ScopedWorkDir game(WithGameData::yes);
    const auto script = [](int f) {
        if (f == 0) play_music(Music::world1);
        if (f == 20 || f == 60) raise_cue(Cue::food_eaten);
    };
    const Samples with_music = run_session(4, true, 100, script);
    const Samples effects_only = run_session(4, false, 100, script);
    EXPECT_GT(peak(with_music, 0, 20 * per_retrace), 1000) << "the music plays before the first cue";
    EXPECT_EQ(peak(effects_only, 0, 20 * per_retrace), 0);
    EXPECT_GT(peak(effects_only, 20 * per_retrace, 21 * per_retrace), 1000);
    EXPECT_EQ(peak(effects_only, 30 * per_retrace, 60 * per_retrace), 0) << "silence between the cues";
    EXPECT_GT(peak(effects_only, 60 * per_retrace, 61 * per_retrace), 1000);
    EXPECT_EQ(peak(effects_only, 70 * per_retrace, 100 * per_retrace), 0);
}

TEST_F(SoundRunTest, TheSameSessionTwiceGivesTheSameSamples) {
    ScopedWorkDir game(WithGameData::yes);
    const auto script = [](int f) {
        if (f == 0) play_music(Music::menu);
        if (f % 7 == 3) raise_cue(Cue::pod_bounce, f % 4);
        if (f == 50) set_sound_levels(2, false);
        if (f == 80) play_music(Music::world3);
        if (f == 90) set_sound_levels(4, true);
    };
    const Samples first = run_session(3, true, 150, script);
    EXPECT_EQ(first, run_session(3, true, 150, script));
    EXPECT_GT(peak(first, 0, 150 * per_retrace), 1000);
}

// The queue holds 256 commands: the 257th, raised before the mixer takes any, is dropped
// and the first kept; once the mixer has taken them there is room again.
TEST_F(SoundRunTest, AFullQueueDropsTheNextCommandAndThenTakesMore) {
    ScopedWorkDir game(WithGameData::yes);
    const Samples s = run_session(4, false, 30, [](int f) {
        if (f == 0) {
            raise_cue(Cue::menu_move);
            for (int i = 2; i <= 256; ++i) stop_music();
            set_sound_levels(0, false);
        }
        if (f == 20) raise_cue(Cue::menu_move);
    });
    EXPECT_GT(peak(s, 0, per_retrace), 1000) << "the first command was lost or the 257th taken";
    EXPECT_GT(peak(s, 20 * per_retrace, 21 * per_retrace), 1000) << "no room after the queue was emptied";
}

// What was raised while no sound ran (here before the start) is not played at the start.
TEST_F(SoundRunTest, StartingSoundEmptiesTheQueueFirst) {
    ScopedWorkDir game(WithGameData::yes);
    raise_cue(Cue::menu_move);
    play_music(Music::world1);
    const Samples s = run_session(4, true, 10, [](int) {});
    ASSERT_EQ(s.size(), 2 * per_retrace * 10);
    EXPECT_EQ(peak(s, 0, 10 * per_retrace), 0);
}

// The options menu sets the level, then raises its cue: once the level's 10 ms glide is
// over, the cue is heard at the new level.
TEST_F(SoundRunTest, AnOptionChangeIsHeardAtItsNewLevel) {
    ScopedWorkDir game(WithGameData::yes);
    const auto cue_peak_at = [](int level) {
        const Samples s = run_session(4, true, 20, [&](int f) {
            if (f == 10) {
                set_sound_levels(level, true);
                raise_cue(Cue::option_change);
            }
        });
        return peak(s, 10 * per_retrace + 480, 20 * per_retrace);
    };
    const int full = cue_peak_at(4);
    ASSERT_GT(full, 1000);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_NEAR(cue_peak_at(level), full * level / 4, 2);
    }
}

}  // namespace
