// SPDX-License-Identifier: MIT
// How sounds begin and change, on banks made here: the envelope is heard with its wave, so a
// note from silence starts on its ramp; a voice that must take another shape while it sounds
// fades first; an interlude plays in the key of the theme it cuts, then what follows it; and
// the measures the review tool prints (first sample, small speaker, loudness range).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "sound/measure.h"
#include "sound/render.h"

namespace {

VoiceSpec full_voice(Wave wave) {
    return VoiceSpec{.wave = wave, .duty = 128, .volume = 100, .sustain = 100, .attack_ms = 1, .decay_ms = 1, .release_ms = 2};
}

// A theme holding one note on the lead from its first step, looping.
Theme held_note(const VoiceSpec& lead, int note, std::uint8_t key) {
    Theme theme;
    theme.loop_to = 0;
    theme.key = key;
    theme.channels = {lead, lead, lead};
    theme.channels[1].volume = 0;
    theme.channels[2].volume = 0;
    Pattern p;
    for (auto& cells : p.cells) cells.assign(16, cell_hold);
    p.cells[0][0] = static_cast<std::uint8_t>(note);
    theme.patterns = {p};
    theme.order = {0};
    return theme;
}

int max_step(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    int step = 0;
    for (std::size_t i = std::max<std::size_t>(from_frame, 1); i < to_frame && 2 * i + 1 < f.size(); ++i) {
        for (int c = 0; c < 2; ++c) step = std::max(step, std::abs(f[2 * i + c] - f[2 * (i - 1) + c]));
    }
    return step;
}

// At full volume a 1 ms attack makes the first sample about 1/48 of the wave's peak, whatever
// the wave and wherever its phase was left: the envelope is delayed with the band-limited
// wave, and a wave starts from silence at its zero crossing.
TEST(Onset, ANoteFromSilenceStartsOnItsRamp) {
    for (const Wave wave : {Wave::pulse, Wave::triangle, Wave::saw, Wave::noise}) {
        for (const int note : {33, 69, 96}) {
            SCOPED_TRACE("wave " + std::to_string(static_cast<int>(wave)) + " note " + std::to_string(note));
            const Frames f = render_note(full_voice(wave), note, 0, 480);
            EXPECT_GT(first_sound(f), 0);
            EXPECT_LE(first_sound(f), 16384 / 48 + 8);
            EXPECT_LE(std::abs(f[0]), 16384 / 48 + 8) << "no silent lead-in before the first sound either";
        }
    }
}

// The share of a pulse's cycle spent high, from the sign of its samples.
double high_share(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    std::size_t high = 0;
    for (std::size_t i = from_frame; i < to_frame; ++i) high += f[2 * i] > 0 ? 1 : 0;
    return static_cast<double>(high) / static_cast<double>(to_frame - from_frame);
}

// A duty sweep moves the pulse from 50 % to 12 % over 200 ms from each note's start, and its
// edges stay band-limited: no step larger than a steady pulse's.
TEST(Onset, ADutySweepThinsThePulseWithinTheNote) {
    VoiceSpec swept = full_voice(Wave::pulse);
    swept.sweep_duty = 32;
    swept.sweep_ms = 200;
    const Frames f = render_note(swept, 57, 0, sample_rate_hz / 2);
    EXPECT_NEAR(high_share(f, 480, 1440), 0.5, 0.05) << "the start";
    EXPECT_NEAR(high_share(f, 4320, 5280), 0.31, 0.05) << "half way";
    EXPECT_NEAR(high_share(f, 12000, 24000), 0.125, 0.03) << "the end";
    const Frames steady = render_note(full_voice(Wave::pulse), 57, 0, sample_rate_hz / 2);
    EXPECT_LE(max_step(f, 0, 24000), max_step(steady, 0, 24000) + 200);
    EXPECT_EQ(first_sound(f), first_sound(steady)) << "the sweep begins on the voice's own duty";
}

// A second note on a voice that fell silent starts as cleanly as the first, from the same
// phase: no stale edge of the old note is heard.
TEST(Onset, ANoteAfterSilenceStartsLikeTheFirst) {
    SoundBank bank;
    Layer layer{full_voice(Wave::saw), {NoteStep{81, 0, 37}, NoteStep{0, 0, 100}, NoteStep{81, 0, 37}}};
    bank.effects[0].layers = {layer};
    const Frames f = render_effect(bank, static_cast<Cue>(0));
    const std::size_t second = static_cast<std::size_t>(milliseconds_to_ticks(137)) * tick_frames;
    ASSERT_LT(2 * second + 960, f.size());
    EXPECT_EQ(std::count(f.begin() + static_cast<std::ptrdiff_t>(2 * second - 64), f.begin() + static_cast<std::ptrdiff_t>(2 * second), 0), 64)
        << "silent before the second note";
    for (std::size_t i = 0; i < 480; ++i) ASSERT_EQ(f[2 * second + 2 * i], f[2 * i]) << "frame " << i;
}

// A theme's triangle at full level when an interlude wants a pulse on that voice: the
// triangle fades out over 2 ms and the pulse starts from silence, never a step larger than
// the triangle's own slope. The same holds when an effect's slot is taken by another cue.
TEST(Onset, AVoiceThatChangesShapeWhileSoundingFadesFirst) {
    SoundBank bank;
    bank.themes[0] = held_note(full_voice(Wave::triangle), 45, 0);  // 110 Hz: 150 a sample at most
    bank.themes[1] = held_note(full_voice(Wave::pulse), 45, 0);
    bank.themes[1].interlude = true;
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, 4, true);
    apply_command(*mixer, {CommandKind::music, 0, 0});
    constexpr std::size_t lead_in = 24000;
    Frames f(2 * (lead_in + 4800));
    mix_quietly(*mixer, f.data(), lead_in);
    apply_command(*mixer, {CommandKind::music, 1, 0});
    mix_quietly(*mixer, f.data() + 2 * lead_in, 4800);
    // The pulse's first edge comes half its cycle (218 frames) after it starts.
    EXPECT_LE(max_step(f, lead_in - 480, lead_in + 300), 400) << "a 2 ms fade on the triangle, then a 1 ms attack";
    EXPECT_GT(max_step(f, lead_in + 300, lead_in + 4800), 4000) << "the pulse took over";
}

// Music index 1 an interlude in C cutting theme 0 in key k plays k's way from C: the nearest
// transposition, -5 to +6 semitones. Its notes then sound that much higher.
TEST(Onset, AnInterludePlaysInTheKeyOfTheThemeItCuts) {
    struct Case {
        std::uint8_t key;
        int transpose;
    };
    for (const Case c : {Case{0, 0}, Case{7, -5}, Case{9, -3}, Case{5, 5}, Case{6, 6}}) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        SoundBank bank;
        bank.themes[0] = held_note(full_voice(Wave::triangle), 60, c.key);
        bank.themes[1] = held_note(full_voice(Wave::triangle), 60, 0);
        bank.themes[1].interlude = true;
        auto mixer = std::make_unique<SoundMixer>();
        reset_mixer(*mixer, &bank, 4, true);
        apply_command(*mixer, {CommandKind::music, 0, 0});
        apply_command(*mixer, {CommandKind::music, 1, 0});
        EXPECT_EQ(mixer->music.transpose, c.transpose);
        Frames f(2 * 9600);
        mix_quietly(*mixer, f.data(), 9600);
        EXPECT_EQ(mixer->music.tones[0].pitch_from, (60 + c.transpose) * 256);
    }
}

// A jingle played once goes on into the music named after it, still in the cut theme's key,
// and the cut theme goes on where it was cut once it is asked for again.
TEST(Onset, AJingleGoesOnIntoItsFollowerAndTheThemeComesBack) {
    SoundBank bank;
    bank.themes[0] = held_note(full_voice(Wave::triangle), 60, 7);
    bank.themes[0].patterns.push_back(bank.themes[0].patterns[0]);
    bank.themes[0].order = {0, 1, 0, 1};
    bank.themes[1] = held_note(full_voice(Wave::triangle), 60, 0);
    bank.themes[1].interlude = true;
    bank.themes[1].loop_to = -1;
    bank.themes[1].then = 2;
    bank.themes[2] = held_note(full_voice(Wave::triangle), 48, 0);
    bank.themes[2].interlude = true;
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, 4, true);
    apply_command(*mixer, {CommandKind::music, 0, 0});
    apply_command(*mixer, {CommandKind::music, 1, 0});
    Frames f(2 * tick_frames);
    // One bar at 120 a minute is 2 s.
    for (int t = 0; t < 2 * ticks_per_second + 2; ++t) mix_quietly(*mixer, f.data(), tick_frames);
    EXPECT_EQ(mixer->music.music, 2);
    EXPECT_EQ(mixer->music.transpose, -5);
    apply_command(*mixer, {CommandKind::music, 0, 0});
    EXPECT_EQ(mixer->music.order_position, 1);
    EXPECT_EQ(mixer->music.transpose, 0);
}

// A pattern at level 50 plays the whole music at half its level: the change glides over
// 250 ms, so the bar line never steps.
TEST(Onset, APatternsLevelGlidesTheMusicToIt) {
    SoundBank bank;
    bank.themes[0] = held_note(full_voice(Wave::triangle), 57, 0);
    bank.themes[0].patterns.push_back(bank.themes[0].patterns[0]);
    bank.themes[0].patterns[1].cells[0][0] = cell_hold;
    bank.themes[0].patterns[1].level = 50;
    bank.themes[0].order = {0, 1};
    const Frames f = render_music(bank, static_cast<Music>(0), 3 * sample_rate_hz);
    const auto rms = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(f[2 * i]) * f[2 * i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    constexpr std::size_t bar = 2 * sample_rate_hz;
    EXPECT_NEAR(rms(bar + 14400, bar + 24000) / rms(bar - 9600, bar), 0.5, 0.01);
    EXPECT_LE(max_step(f, bar - 480, bar + 14400), max_step(f, bar - 9600, bar) + 2) << "a glide, no step";
    EXPECT_GT(rms(bar + 1920, bar + 2880), 0.7 * rms(bar - 9600, bar)) << "still gliding 50 ms in";
}

Frames sine(double hz, double amplitude, std::size_t frames) {
    Frames f(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / sample_rate_hz));
        f[2 * i] = f[2 * i + 1] = s;
    }
    return f;
}

// A small speaker keeps 1 kHz and loses 100 Hz (24 dB an octave under 200 Hz: about 24 dB).
TEST(Onset, ASmallSpeakerLosesTheBassAndKeepsTheMiddle) {
    const Frames low = sine(100, 10000, 2 * sample_rate_hz), middle = sine(1000, 10000, 2 * sample_rate_hz);
    EXPECT_NEAR(integrated_lufs(middle, Speaker::small), integrated_lufs(middle), 0.3);
    const double lost = integrated_lufs(low) - integrated_lufs(low, Speaker::small);
    EXPECT_GT(lost, 20.0);
    EXPECT_LT(lost, 28.0);
    EXPECT_NEAR(sounding_lufs(low) - sounding_lufs(low, Speaker::small), lost, 0.5);
}

// A steady tone has no loudness range; ten seconds loud, ten 12 dB quieter, a range near 12 LU.
TEST(Onset, TheLoudnessRangeIsTheSpreadOfTheShortTermLoudness) {
    const Frames steady = sine(440, 8000, 20 * sample_rate_hz);
    EXPECT_LT(loudness_range_lu(steady), 0.1);
    Frames steps = sine(440, 8000, 20 * sample_rate_hz);
    for (std::size_t i = 2 * 10 * sample_rate_hz; i < steps.size(); ++i) steps[i] = static_cast<std::int16_t>(steps[i] / 4);
    EXPECT_NEAR(loudness_range_lu(steps), 12.0, 0.5);
}

TEST(Onset, TheFirstSoundIsTheFirstSampleThatIsNotZero) {
    EXPECT_EQ(first_sound(Frames(100, 0)), 0);
    EXPECT_EQ(first_sound(Frames{0, 0, 0, -300, 5000, 5000}), 300);
    EXPECT_EQ(first_sound(Frames{0, 0, 7, -2}), 7);
}

}  // namespace
