// SPDX-License-Identifier: MIT
// Sound for a mixer away from the game (the page's audio worklet): with a relay set, the
// commands go to it in the order they were raised, the levels first, and the game's own
// mixer hears none of them.
#include <array>
#include <vector>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/sound_relay.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

std::vector<std::array<int, 3>> relayed;
void keep(int kind, int id, int param) { relayed.push_back({kind, id, param}); }

constexpr int as_int(CommandKind kind) { return static_cast<int>(kind); }

class SoundRelayTest : public PlatformTest {
protected:
    void TearDown() override {
        stop_sound();
        set_sound_relay(nullptr);
        relayed.clear();
        PlatformTest::TearDown();
    }
};

TEST_F(SoundRelayTest, EveryCommandGoesToTheRelayInOrderAndNoneToTheGamesMixer) {
    ScopedWorkDir game(WithGameData::yes);
    RunOptions options;
    options.wav_file = "session.wav";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    set_sound_relay(keep);
    ASSERT_TRUE(start_sound(2, false).ok());
    play_music(Music::world1);
    raise_cue(Cue::death, 3);
    set_sound_levels(4, true);
    stop_music();
    for (int f = 0; f < 30; ++f) wait_retrace();
    finish_run();
    stop_sound();

    const std::vector<std::array<int, 3>> expected{
        {as_int(CommandKind::levels), 2, 0},
        {as_int(CommandKind::music), static_cast<int>(Music::world1), 0},
        {as_int(CommandKind::cue), static_cast<int>(Cue::death), 3},
        {as_int(CommandKind::levels), 4, 1},
        {as_int(CommandKind::stop_music), 0, 0},
    };
    EXPECT_EQ(relayed, expected);
    const Samples s = wav_samples(read_file("session.wav"));
    ASSERT_EQ(s.size(), 2u * 800 * 30);
    EXPECT_EQ(peak(s, 0, 800 * 30), 0) << "the game's own mixer played what the relay took";
}

}  // namespace
