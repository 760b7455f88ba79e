// SPDX-License-Identifier: MIT
// The game's sound in real sessions, headless with a WAV as --wav writes it: where the cues
// land, what the options do to it at once, and that a session always sounds the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/settings.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "sound/measure.h"
#include "sound/sound.h"
#include "stage/game_state.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "support/test_support.h"

namespace {

constexpr std::size_t per_retrace = audio_frames_per_retrace;
constexpr std::size_t first_ms = 48;  // frames
constexpr int audible = 500;

struct Session {
    Samples samples;                   // left, right
    std::vector<std::int64_t> bites;   // retraces whose frame ate food
    std::int32_t score = 0;
    std::int64_t retraces = 0;
};

struct Levels {
    int volume = 3;
    bool music = true;
    int stage = 1;  // where START GAME begins
};

// Plays a key script from the main menu to the frame limit, as `tuvak --headless --script
// FILE --frames N --wav session.wav` would with the options menu's levels already set.
Session play_session(const std::string& script_file, std::int64_t frames, Levels levels) {
    RunOptions options;
    options.script_file = script_file;
    options.frame_limit = frames;
    options.wav_file = "session.wav";
    EXPECT_TRUE(start_run(make_headless_backend(), options).ok());
    // A fresh game, as a new process starts it: nothing of an earlier session's stage.
    PlayRecords fresh = save_play_records();
    fresh.stage_tables = {};
    fresh.play = {};
    fresh.counters = {};
    restore_play_records(fresh);
    start_stage = levels.stage;
    EXPECT_TRUE(start_up(StartOptions{}).ok());
    settings.volume_level = levels.volume;
    settings.music_enabled = levels.music ? 1 : 0;
    EXPECT_TRUE(start_sound(levels.volume, levels.music).ok());

    Session s;
    std::int32_t eaten = 0;
    // The hook runs as retrace F + 1 begins: what it sees changed happened during retrace F.
    set_retrace_hook([&] {
        if (stage_tables.food_eaten > eaten) s.bites.push_back(retrace_count() - 1);
        eaten = stage_tables.food_eaten;
    });
    EXPECT_EQ(run_until_end([] { run_main_menu(); }), 0);
    s.score = play.score;
    s.retraces = retrace_count();
    finish_run();
    stop_sound();

    s.samples = wav_samples(read_file("session.wav"));
    return s;
}

int block_peak(const Samples& s, std::int64_t first_retrace, std::int64_t end_retrace) {
    return peak(s, static_cast<std::size_t>(first_retrace) * per_retrace, static_cast<std::size_t>(end_retrace) * per_retrace);
}

// Frames where sound starts after at least 100 ms of silence: longer than any rest within
// an effect (the slowed enemies' warning beeps 55 ms apart).
std::vector<std::size_t> onsets(const Samples& s) {
    constexpr std::size_t silence = 4800;
    std::vector<std::size_t> found;
    std::size_t quiet = silence;
    for (std::size_t f = 0; 2 * f + 1 < s.size(); ++f) {
        if (s[2 * f] == 0 && s[2 * f + 1] == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= silence) found.push_back(f);
        quiet = 0;
    }
    return found;
}

std::string replay(const char* name) { return std::string(TUVAK_SOURCE_DIR) + "/tests/replays/" + name; }

class GameSoundTest : public PlatformTest {
protected:
    void TearDown() override {
        stop_sound();
        PlatformTest::TearDown();
    }
    ScopedWorkDir game_{WithGameData::yes};
};

// Stage 1 played to its end with MUSIC NO: every bite is heard from the start of the
// retrace that took it, and every sound after a silence starts at the start of a retrace,
// where cues land: nothing plays between the effects.
TEST_F(GameSoundTest, WithMusicOffEffectsStartInTheRetracesThatRaisedThem) {
    const Session s = play_session(replay("stage1.keys"), 4596, {4, false});
    ASSERT_EQ(s.samples.size(), 2 * per_retrace * 4596);
    ASSERT_GE(s.bites.size(), 10u);
    for (const std::int64_t f : s.bites) {
        SCOPED_TRACE("bite at retrace " + std::to_string(f));
        const std::size_t start = static_cast<std::size_t>(f) * per_retrace;
        EXPECT_GT(peak(s.samples, start, start + first_ms), audible) << "heard within its first millisecond";
    }
    const std::vector<std::size_t> starts = onsets(s.samples);
    ASSERT_GE(starts.size(), s.bites.size() / 2);
    for (const std::size_t f : starts) EXPECT_LT(f % per_retrace, first_ms) << "a sound starts at frame " << f;
    const auto silent = std::count(s.samples.begin(), s.samples.end(), std::int16_t{0});
    EXPECT_GT(silent, static_cast<std::ptrdiff_t>(s.samples.size() / 3)) << "silence between the effects";

    // The same session with its music: the tune fills the silences.
    const Session with_music = play_session(replay("stage1.keys"), 4596, {4, true});
    EXPECT_LT(std::count(with_music.samples.begin(), with_music.samples.end(), std::int16_t{0}), silent / 4);
    EXPECT_EQ(with_music.score, s.score);
    EXPECT_EQ(with_music.bites, s.bites);
}

// VOLUME 0 % from the start: a whole stage with music and effects, every sample zero, and the
// game played exactly as at full volume.
TEST_F(GameSoundTest, Volume0IsSilenceForAWholeStage) {
    const Session quiet = play_session(replay("stage1.keys"), 4596, {0, true});
    ASSERT_EQ(quiet.samples.size(), 2 * per_retrace * 4596);
    EXPECT_EQ(peak(quiet.samples, 0, quiet.samples.size() / 2), 0);
    const Session loud = play_session(replay("stage1.keys"), 4596, {4, true});
    EXPECT_EQ(quiet.score, loud.score);
    EXPECT_EQ(quiet.bites, loud.bites);
    EXPECT_EQ(quiet.retraces, loud.retraces);
}

TEST_F(GameSoundTest, TheSameSessionTwiceGivesTheSameSamples) {
    const Session first = play_session(replay("stage1.keys"), 4596, {});
    const Session second = play_session(replay("stage1.keys"), 4596, {});
    EXPECT_GT(peak(first.samples, 0, first.samples.size() / 2), 1000);
    EXPECT_TRUE(first.samples == second.samples);
}

// The options menu changes the levels at once, gliding over 10 ms so the change never clicks,
// and its own sound is heard at the new level: VOLUME 0 % fades everything out within 10 ms
// of the press that chose it, 25 % brings it back with the press; MUSIC NO leaves only the
// effects, MUSIC YES brings the menu's tune back.
TEST_F(GameSoundTest, OptionsTakeEffectAtOnce) {
    // VOLUME: 100 % at 230, 0 % at 270, 25 % at 430 (the script of the options test).
    const std::string volume_script = std::string(TUVAK_SOURCE_DIR) + "/tests/e2e/scripts/front_options.txt";
    const Session volume = play_session(volume_script, 460, {});
    constexpr std::size_t glide = 480;  // 10 ms
    EXPECT_GT(block_peak(volume.samples, 269, 270), audible) << "the menu's tune before";
    EXPECT_GT(peak(volume.samples, 270 * per_retrace, 270 * per_retrace + first_ms), audible) << "fading, not cut";
    EXPECT_EQ(peak(volume.samples, 270 * per_retrace + glide, 430 * per_retrace), 0) << "silent 10 ms after the press";
    EXPECT_GT(peak(volume.samples, 430 * per_retrace, 430 * per_retrace + first_ms), audible / 4)
        << "the press to 25 % heard at once";

    // MUSIC: down to its line (moves at 150 .. 225), NO at 270, YES at 400.
    write_file("music.txt", "10 DOWN\n15\n40 DOWN\n45\n80 ENTER\n85\n150 DOWN\n235\n270 ENTER\n275\n400 ENTER\n405\n");
    const Session music = play_session("music.txt", 460, {});
    EXPECT_GT(block_peak(music.samples, 250, 270), audible) << "the menu's tune before";
    EXPECT_GT(peak(music.samples, 270 * per_retrace, 270 * per_retrace + first_ms), audible) << "the change heard";
    EXPECT_EQ(block_peak(music.samples, 290, 400), 0) << "no tune with MUSIC NO";
    EXPECT_GT(peak(music.samples, 400 * per_retrace, 400 * per_retrace + first_ms), audible) << "the change heard";
    EXPECT_GT(block_peak(music.samples, 420, 460), audible) << "the tune back with MUSIC YES";
}

// Every bite of the six stage replays sounds at least as loud as the music around it: the
// bite's loudness while it sounds (the session without music, 100 ms from the bite) against
// the music's over the two seconds around it (the session with music less the one without).
TEST_F(GameSoundTest, EveryBiteOfTheStageReplaysIsHeardOverTheMusic) {
    constexpr std::array<std::int64_t, 6> replay_frames{4596, 3682, 3786, 4538, 6721, 5968};
    for (int stage = 1; stage <= 6; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const std::string keys = replay(("stage" + std::to_string(stage) + ".keys").c_str());
        const std::int64_t frames = replay_frames[static_cast<std::size_t>(stage - 1)];
        const Session both = play_session(keys, frames, {4, true, stage});
        const Session effects = play_session(keys, frames, {4, false, stage});
        ASSERT_EQ(effects.bites, both.bites);
        ASSERT_GE(effects.bites.size(), 10u);
        const auto slice = [](const Samples& s, std::int64_t from, std::int64_t to) {
            const auto at = [&](std::int64_t frame) { return std::clamp<std::int64_t>(2 * frame, 0, static_cast<std::int64_t>(s.size())); };
            return Frames(s.begin() + at(from), s.begin() + at(to));
        };
        Samples music(both.samples.size());
        for (std::size_t i = 0; i < music.size(); ++i) music[i] = static_cast<std::int16_t>(both.samples[i] - effects.samples[i]);
        for (const std::int64_t f : effects.bites) {
            const std::int64_t start = f * static_cast<std::int64_t>(per_retrace);
            const double bite = sounding_lufs(slice(effects.samples, start, start + sample_rate_hz / 10));
            const double around = sounding_lufs(slice(music, start - sample_rate_hz, start + sample_rate_hz));
            EXPECT_GE(bite, around) << "the bite at retrace " << f;
        }
    }
}

}  // namespace
