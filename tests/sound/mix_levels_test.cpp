// SPDX-License-Identifier: MIT
// The mix at absolute levels, on a bank made here so the figures follow from the synth's
// rules alone: a triangle at volume 100 and full sustain swings from -16384 to 16383 (half
// of full scale), so its peak is 16384 and its RMS 16384 / sqrt(3); VOLUME scales both in
// 25 % steps; past the knee at 24000 the limiter lets a quarter through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "sound/render.h"

namespace {

constexpr double triangle_peak = 16384;
const double triangle_rms = triangle_peak / std::sqrt(3.0);
// The note sounds from the first tick for 500 ms; the attack takes 1 ms.
constexpr std::size_t steady_from = 4800, steady_to = 19200;  // frames

// cue 0: one triangle at A 440 Hz; cue 1: two of them in step; cue 2: two at volume 70.
SoundBank level_bank() {
    const auto triangle = [](std::uint8_t volume) {
        Layer layer;
        layer.voice = VoiceSpec{.wave = Wave::triangle, .volume = volume, .sustain = 100, .attack_ms = 1,
                                .decay_ms = 1, .release_ms = 2};
        layer.steps = {NoteStep{69, 0, 500}};
        return layer;
    };
    SoundBank bank;
    bank.effects[0].layers = {triangle(100)};
    bank.effects[1].layers = {triangle(100), triangle(100)};
    bank.effects[2].layers = {triangle(70), triangle(70)};
    return bank;
}

Frames mix_cue(const SoundBank& bank, int cue, int volume_level) {
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, volume_level, true);
    apply_command(*mixer, {CommandKind::cue, static_cast<std::int16_t>(cue), 0});
    Frames out(2 * steady_to);
    mix_quietly(*mixer, out.data(), static_cast<std::int64_t>(steady_to));
    return out;
}

double peak_between(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    int peak = 0;
    for (std::size_t i = 2 * from_frame; i < 2 * to_frame; ++i) peak = std::max(peak, std::abs(static_cast<int>(f[i])));
    return peak;
}

double rms_between(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    double sum = 0;
    for (std::size_t i = 2 * from_frame; i < 2 * to_frame; ++i) sum += static_cast<double>(f[i]) * f[i];
    return std::sqrt(sum / static_cast<double>(2 * (to_frame - from_frame)));
}

// VOLUME 25 % to 100 %: the stated peak and RMS, each within 1 %.
TEST(MixLevels, AKnownCueHasItsStatedPeakAndRmsAtEachVolume) {
    const SoundBank bank = level_bank();
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("VOLUME " + std::to_string(25 * level) + " %");
        const Frames f = mix_cue(bank, 0, level);
        const double gain = level / 4.0;
        EXPECT_NEAR(peak_between(f, steady_from, steady_to), triangle_peak * gain, 0.01 * triangle_peak * gain);
        EXPECT_NEAR(rms_between(f, steady_from, steady_to), triangle_rms * gain, 0.01 * triangle_rms * gain);
    }
}

// Below the knee the mix passes as it is; above it, two full triangles in step (32768) come
// out at 24000 + 8768 / 4 = 26192, far under the hard limit of 32000.
TEST(MixLevels, TheLimiterBendsOnlyAboveItsKnee) {
    const SoundBank bank = level_bank();
    struct Case {
        int cue;
        double peak;
    };
    // Volume 70 is 179 / 256 of the wave: 2 * floor(16384 * 179 / 256) = 22912.
    for (const Case c : {Case{0, 16384}, Case{2, 22912}, Case{1, 26192}}) {
        SCOPED_TRACE("cue " + std::to_string(c.cue));
        const Frames f = mix_cue(bank, c.cue, 4);
        EXPECT_NEAR(peak_between(f, steady_from, steady_to), c.peak, 0.01 * c.peak);
    }
}

}  // namespace
