// SPDX-License-Identifier: MIT
// The mixer on a thread of its own, as the audio device runs it, against cues, music and
// level changes raised by the game thread through the real queue. In the ThreadSanitizer
// build (TUVAK_SANITIZE=thread, see test.sh) any access the queue leaves unordered between
// the two threads fails it; in every build the commands must arrive whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

// A short beep for every cue and a two-note tune for every music, so whatever the game
// thread raises is heard.
SoundBank beep_bank() {
    Layer beep;
    beep.voice = VoiceSpec{.wave = Wave::triangle, .volume = 60, .sustain = 80, .attack_ms = 1, .decay_ms = 5,
                           .release_ms = 5};
    beep.steps = {NoteStep{72, 0, 30}};
    Pattern tune;
    tune.cells = {{{60, cell_hold, 64, cell_off}, {cell_hold, cell_hold, cell_hold, cell_hold},
                   {48, cell_hold, cell_hold, cell_off}, {cell_hold, cell_hold, cell_hold, cell_hold}}};
    SoundBank bank;
    for (Effect& effect : bank.effects) effect.layers = {beep};
    for (Theme& theme : bank.themes) {
        theme.patterns = {tune};
        theme.order = {0};
        theme.loop_to = 0;
    }
    return bank;
}

class SoundThreads : public PlatformTest {
protected:
    void TearDown() override {
        stop_sound();
        PlatformTest::TearDown();
    }
    ScopedWorkDir dir_;
};

int block_peak(const std::array<std::int16_t, 2 * 256>& block) {
    int peak = 0;
    for (const std::int16_t s : block) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// 600 retraces of a busy game: a cue every retrace, a level change every 25, music started
// and stopped, the queue never left to fill. The last command (VOLUME 0 %) is taken last:
// silence once its glide is over.
TEST_F(SoundThreads, TheMixerOnItsOwnThreadTakesTheGamesCommandsInOrder) {
    const std::vector<std::uint8_t> bytes = encode_sound_bank(beep_bank());
    write_file(sound_file_name, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(start_run(make_headless_backend(), RunOptions{}).ok());
    const Result<void> started = start_sound(4, true);
    ASSERT_TRUE(started) << started.error();

    std::atomic<bool> stop{false};
    // Frames mixed so far, counted relaxed: only the queue may order the two threads.
    std::atomic<std::int64_t> mixed{0};
    std::atomic<bool> heard{false};
    std::thread device([&] {
        std::array<std::int16_t, 2 * 256> block{};
        while (!stop.load(std::memory_order_acquire)) {
            mix_sound(block.data(), 256);
            if (block_peak(block) > 1000) heard.store(true, std::memory_order_relaxed);
            mixed.fetch_add(256, std::memory_order_relaxed);
        }
    });
    const auto wait_for_frames = [&](std::int64_t frames) {
        while (mixed.load(std::memory_order_relaxed) < frames) std::this_thread::yield();
    };
    constexpr std::int64_t per_retrace = audio_frames_per_retrace;
    for (int retrace = 0; retrace < 600; ++retrace) {
        raise_cue(static_cast<Cue>(retrace % static_cast<int>(cue_count)), retrace % 7);
        if (retrace % 25 == 0) set_sound_levels(1 + retrace / 25 % 4, retrace % 50 == 0);
        if (retrace % 60 == 10) play_music(static_cast<Music>(retrace / 60 % static_cast<int>(music_count)));
        if (retrace % 60 == 30) stop_music();
        wait_for_frames((retrace + 1) * per_retrace);
    }
    set_sound_levels(0, false);
    wait_for_frames(mixed.load(std::memory_order_relaxed) + 2 * per_retrace);
    stop.store(true, std::memory_order_release);
    device.join();

    EXPECT_TRUE(heard.load());
    std::array<std::int16_t, 2 * 256> after{};
    mix_sound(after.data(), 256);
    EXPECT_EQ(block_peak(after), 0) << "VOLUME 0 % was not the last command taken";
}

}  // namespace
