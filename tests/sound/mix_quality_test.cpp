// SPDX-License-Identifier: MIT
// What the mix must sound like, measured on the shipped sounds: no clipping, no clicks where
// notes start and stop, no DC, seamless loops, levels, distinct effects, the same every time;
// and held by numbers: the form of each theme, loudness within 1 LU on full-range speakers
// and 2 LU on small ones, the harmony within 6 dB of the lead, the bite over the music and
// the cues that only inform, the rewards and warnings 3 LU over the music either way, a
// quiet loop under every wait, no aliasing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/input.h"
#include "sound/measure.h"
#include "sound/render.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

// Full scale is 32767; the mix's hard limit is 32000 and must never be reached.
constexpr int no_clip_peak = 32000;
// An attack of at least 1 ms from silence and a release of at least 2 ms: the first sound
// and the last can be at most about 1/48 of a voice's peak (about 16384) a voice, so 400
// for a few voices together.
constexpr int max_edge_step = 400;
// DC offset: under 1 % of full scale.
constexpr double max_dc = 328;

const SoundBank& shipped_bank() {
    static const std::unique_ptr<SoundBank> bank = [] {
        Result<SoundBank> loaded = load_sound_bank(std::string(TUVAK_GAME_DIR) + "/" + sound_file_name);
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return loaded ? std::make_unique<SoundBank>(std::move(loaded).value()) : std::make_unique<SoundBank>();
    }();
    return *bank;
}

int peak_of(const Frames& f) {
    int peak = 0;
    for (const std::int16_t s : f) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

double mean_of(const Frames& f) {
    double sum = 0;
    for (const std::int16_t s : f) sum += s;
    return f.empty() ? 0 : sum / static_cast<double>(f.size());
}

double rms_of(const Frames& f, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < f.size(); ++i) sum += static_cast<double>(f[i]) * f[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, to - from)));
}

int max_step(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    int step = 0;
    for (std::size_t i = std::max<std::size_t>(from_frame, 1); i < to_frame && 2 * i + 1 < f.size(); ++i) {
        for (int c = 0; c < 2; ++c) step = std::max(step, std::abs(f[2 * i + c] - f[2 * (i - 1) + c]));
    }
    return step;
}

TEST(MixQuality, EveryEffectStartsAndEndsOnARampHasNoDcAndNeverClips) {
    for (std::size_t c = 0; c < cue_count; ++c) {
        SCOPED_TRACE(std::string(cue_names[c]));
        const Frames f = render_effect(shipped_bank(), static_cast<Cue>(c), 4);
        ASSERT_GT(peak_of(f), 1000) << "audible";
        EXPECT_LT(peak_of(f), no_clip_peak);
        EXPECT_LT(std::abs(mean_of(f)), max_dc);
        EXPECT_GT(first_sound(f), 0);
        EXPECT_LE(first_sound(f), max_edge_step) << "the first sample after silence";
        std::size_t last = f.size();
        while (last > 0 && f[last - 1] == 0) --last;
        ASSERT_GT(last, 0u);
        EXPECT_LE(std::abs(f[last - 1]), max_edge_step) << "the last sample before silence";
        EXPECT_LT(f.size(), 2u * 3 * sample_rate_hz) << "it ends by itself";
    }
}

// Every note of a theme starts from the envelope's present level: no step between two
// samples larger than the wave's own edges, anywhere, and none at the seam of the loop.
TEST(MixQuality, ThemesNeverClipHaveNoDcAndLoopWithoutASeam) {
    for (std::size_t m = 0; m < music_count; ++m) {
        const Theme& theme = shipped_bank().themes[m];
        SCOPED_TRACE(std::string(music_names[m]));
        const std::int64_t pass = theme_pass_frames(theme);
        const Frames f = render_music(shipped_bank(), static_cast<Music>(m), pass + 4 * sample_rate_hz);
        EXPECT_LT(peak_of(f), no_clip_peak);
        EXPECT_LT(std::abs(mean_of(f)), max_dc);
        EXPECT_GT(first_sound(f), 0);
        EXPECT_LE(first_sound(f), max_edge_step) << "the first sample after silence";
        if (theme.loop_to < 0) {
            if (theme.then < 0) {
                EXPECT_EQ(rms_of(f, f.size() - 2000, f.size()), 0.0) << "a stinger falls silent after one pass";
            } else {
                EXPECT_GT(rms_of(f, f.size() - 2 * sample_rate_hz, f.size()), 30.0) << "the music after it plays";
            }
            continue;
        }
        // The seam: no bigger step than the theme makes anywhere in its first pass.
        const std::size_t seam = static_cast<std::size_t>(pass);
        EXPECT_LE(max_step(f, seam - 480, seam + 480), max_step(f, 0, seam));
        // After the seam the music goes on as it did from the loop point: the loudness of
        // each 100 ms matches within 30 % (voices an octave apart add up differently as their
        // phases drift; a missed or doubled note changes it far more).
        Theme head = theme;
        head.order.resize(static_cast<std::size_t>(theme.loop_to));
        const std::size_t loop_point = theme.loop_to == 0 ? 0 : static_cast<std::size_t>(theme_pass_frames(head));
        constexpr std::size_t window = 4800;
        for (std::size_t k = 0; k < 30; ++k) {
            const double first = rms_of(f, 2 * (loop_point + k * window), 2 * (loop_point + (k + 1) * window));
            const double again = rms_of(f, 2 * (seam + k * window), 2 * (seam + (k + 1) * window));
            ASSERT_GT(again, 200.0) << "no gap after the seam, window " << k;
            ASSERT_NEAR(again / first, 1.0, 0.3) << "window " << k;
        }
    }
}

// The busiest moment: a theme and eight effects at once, at full volume.
TEST(MixQuality, MusicAndEightEffectsTogetherStayBelowFullScale) {
    for (const Music music : {Music::world1, Music::world2, Music::world3}) {
        SoundMixer mixer;
        reset_mixer(mixer, &shipped_bank(), 4, true);
        apply_command(mixer, {CommandKind::music, static_cast<std::int16_t>(music), 0});
        Frames f(2 * 4 * sample_rate_hz);
        for (int part = 0; part < 8; ++part) {
            // The loudest effects, all started together every half second.
            for (const Cue cue : {Cue::extra_life, Cue::high_score_saved, Cue::pod_bounce, Cue::pickup_slow, Cue::floor_step,
                                  Cue::death, Cue::enemy_falls, Cue::tamper}) {
                apply_command(mixer, {CommandKind::cue, static_cast<std::int16_t>(cue), 6});
            }
            mix_quietly(mixer, f.data() + part * sample_rate_hz, sample_rate_hz / 2);
        }
        EXPECT_LT(peak_of(f), no_clip_peak) << music_names[static_cast<int>(music)];
    }
}

TEST(MixQuality, EffectsSoundDistinctFromEachOther) {
    std::vector<Frames> rendered;
    for (std::size_t c = 0; c < cue_count; ++c) rendered.push_back(render_effect(shipped_bank(), static_cast<Cue>(c)));
    for (std::size_t a = 0; a < cue_count; ++a) {
        for (std::size_t b = a + 1; b < cue_count; ++b) {
            const Frames& x = rendered[a];
            const Frames& y = rendered[b];
            const std::size_t n = std::max(x.size(), y.size());
            double diff = 0, energy = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double u = i < x.size() ? x[i] : 0, v = i < y.size() ? y[i] : 0;
                diff += (u - v) * (u - v);
                energy += std::max(u * u, v * v);
            }
            EXPECT_GT(diff / energy, 0.25) << cue_names[a] << " and " << cue_names[b] << " sound alike";
        }
    }
}

// Each colour a whole tone higher; the red pod's bounce, after which the next one kills, is
// another sound: far brighter, not only higher.
TEST(MixQuality, EachBounceCountSoundsHigherAndTheRedOneBuzzes) {
    // A whole tone up moves every partial, and so the power's mean frequency, up by 12 %.
    double previous = 0;
    for (int count = 0; count <= 2; ++count) {
        const double now = spectral_centroid_hz(render_effect(shipped_bank(), Cue::pod_bounce, count));
        EXPECT_GT(now, 1.06 * previous) << "bounce " << count;
        previous = now;
    }
    const double red = spectral_centroid_hz(render_effect(shipped_bank(), Cue::pod_bounce, 3));
    EXPECT_GT(red, 1.5 * previous) << "yellow " << previous << " Hz, red " << red << " Hz";
}

// Stage 1 cleared, stage 2 begins: the world's theme goes on from the pattern after the one
// the jingle cut. A theme started after any other looping one starts from its first bar.
TEST(MixQuality, AWorldThemeGoesOnAcrossTheJingleBetweenItsStages) {
    const auto music = [](Music m) { return SoundCommand{CommandKind::music, static_cast<std::int16_t>(m), 0}; };
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &shipped_bank(), 4, true);
    apply_command(*mixer, music(Music::world1));
    Frames f(2 * tick_frames);
    while (mixer->music.order_position < 3) mix_quietly(*mixer, f.data(), tick_frames);
    apply_command(*mixer, music(Music::stage_cleared));
    for (int t = 0; t < 4 * ticks_per_second; ++t) mix_quietly(*mixer, f.data(), tick_frames);
    ASSERT_EQ(mixer->music.music, static_cast<int>(Music::waiting)) << "the jingle played out into the wait's loop";
    apply_command(*mixer, music(Music::world1));
    EXPECT_EQ(mixer->music.order_position, 4);

    apply_command(*mixer, music(Music::game_over));
    apply_command(*mixer, music(Music::menu));
    EXPECT_EQ(mixer->music.order_position, 0);
    apply_command(*mixer, music(Music::world1));
    EXPECT_EQ(mixer->music.order_position, 0) << "a new game starts the theme again";
}

TEST(MixQuality, TheSameCommandsGiveTheSameSamples) {
    const auto play = [] {
        SoundMixer mixer;
        reset_mixer(mixer, &shipped_bank(), 3, true);
        apply_command(mixer, {CommandKind::music, static_cast<std::int16_t>(Music::world2), 0});
        Frames f(2 * sample_rate_hz);
        for (int part = 0; part < 4; ++part) {
            apply_command(mixer, {CommandKind::cue, static_cast<std::int16_t>(Cue::pod_bounce), static_cast<std::int16_t>(part)});
            mix_quietly(mixer, f.data() + part * sample_rate_hz / 2, sample_rate_hz / 4);
        }
        return f;
    };
    EXPECT_EQ(play(), play());
}

Frames one_pass(Music m, const SoundBank& bank = shipped_bank()) {
    return render_music(bank, m, theme_pass_frames(bank.themes[static_cast<int>(m)]));
}

const Theme& theme_of(Music m) { return shipped_bank().themes[static_cast<int>(m)]; }

constexpr std::array<Music, 5> themes{Music::menu, Music::world1, Music::world2, Music::world3, Music::ending};

constexpr std::array<Music, 3> worlds{Music::world1, Music::world2, Music::world3};

// Each wait for a key (a stage cleared or skipped, game over) has its jingle, then a quiet
// loop in the world's key: never 1 s of silence, and well under the music it cut.
TEST(MixQuality, EveryWaitForAKeyHasAQuietLoopUnderIt) {
    for (const Music world : worlds) {
        const double music = integrated_lufs(one_pass(world));
        for (const Music wait : {Music::stage_cleared, Music::waiting, Music::game_over}) {
            SCOPED_TRACE(std::string(music_names[static_cast<int>(wait)]) + " in " + std::string(music_names[static_cast<int>(world)]));
            const std::int64_t jingle = theme_of(wait).loop_to < 0 ? theme_pass_frames(theme_of(wait)) : 0;
            const Frames f = render_music_after(shipped_bank(), world, wait, jingle + 30 * sample_rate_hz);
            const Frames loop(f.begin() + 2 * jingle, f.end());
            for (std::size_t s = 0; s < 30; ++s) {
                ASSERT_GT(rms_of(loop, 2 * s * sample_rate_hz, 2 * (s + 1) * sample_rate_hz), 30.0) << "second " << s;
            }
            const double quiet = integrated_lufs(loop);
            EXPECT_LT(quiet, music - 6.0);
            EXPECT_GT(quiet, music - 20.0);
        }
    }
}

TEST(MixQuality, EachThemeHasItsForm) {
    for (const Music m : {Music::world1, Music::world2, Music::world3}) {
        SCOPED_TRACE(std::string(music_names[static_cast<int>(m)]));
        const ThemeShape s = theme_shape(theme_of(m));
        EXPECT_GT(s.intro_s, 0.0) << "an intro outside the loop";
        EXPECT_GE(s.distinct_bars, 32);
        EXPECT_GE(s.loop_s, 50.0);
        EXPECT_LE(s.loop_s, 90.0);
    }
    EXPECT_GE(theme_shape(theme_of(Music::menu)).distinct_bars, 24);
    // The ending plays once, inside the scene's 58 seconds.
    EXPECT_LT(theme_of(Music::ending).loop_to, 0);
    EXPECT_LE(theme_shape(theme_of(Music::ending)).loop_s, 58.0);
    EXPECT_GE(theme_shape(theme_of(Music::ending)).loop_s, 50.0);
    // The high-score jingle goes on into a loop of its own under name entry and the table.
    const ThemeShape high = theme_shape(theme_of(Music::high_score));
    EXPECT_GT(high.intro_s, 0.0);
    EXPECT_GE(high.loop_s, 8.0);
}

// Each world's loop has a quieter section: a loudness range of 3 LU or more.
TEST(MixQuality, ThemesPlayWithin1LuOfEachOtherAnd2OnASmallSpeakerWithTheHarmonyNear) {
    std::array<double, themes.size()> lufs{}, small{};
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const Music m = themes[i];
        SCOPED_TRACE(std::string(music_names[static_cast<int>(m)]));
        const Frames all = one_pass(m);
        lufs[i] = integrated_lufs(all);
        small[i] = integrated_lufs(all, Speaker::small);
        EXPECT_LT(stereo_correlation(all), 0.995) << "a little width";
        SoundBank solo = shipped_bank();
        solo.themes[static_cast<int>(m)] = solo_part(theme_of(m), 0);
        const double lead = a_weighted_db(one_pass(m, solo));
        solo.themes[static_cast<int>(m)] = solo_part(theme_of(m), 1);
        const double harmony = a_weighted_db(one_pass(m, solo));
        EXPECT_LE(lead - harmony, 6.0) << "lead " << lead << " dB, harmony " << harmony << " dB";
    }
    const auto [low, high] = std::minmax_element(lufs.begin(), lufs.end());
    EXPECT_LE(*high - *low, 1.0) << "from " << *low << " to " << *high << " LUFS";
    for (const Music world : worlds) {
        EXPECT_GE(loudness_range_lu(one_pass(world)), 3.0) << music_names[static_cast<int>(world)] << ": a section that breathes";
    }
    const auto [small_low, small_high] = std::minmax_element(small.begin(), small.end());
    EXPECT_LE(*small_high - *small_low, 2.0) << "small speaker: from " << *small_low << " to " << *small_high << " LUFS";
}

// What rewards or warns the player (the pickups, the bounces, the slow-down running out, the
// stage-clear jingle in each world's key) sounds at least 3 LU over the world's music, on a
// full-range speaker and on a small one.
TEST(MixQuality, RewardsAndWarningsSound3LuOverTheMusicEitherWay) {
    for (const Speaker speaker : {Speaker::full_range, Speaker::small}) {
        for (const Music world : worlds) {
            const std::string where = std::string(music_names[static_cast<int>(world)]) + (speaker == Speaker::small ? " small" : " full");
            const double music = integrated_lufs(one_pass(world), speaker);
            for (const Cue c : {Cue::slow_running_out, Cue::pickup_500, Cue::pickup_1000, Cue::pickup_slow, Cue::pickup_skip,
                                Cue::extra_life, Cue::pod_bounce}) {
                for (int count = 0; count <= (c == Cue::pod_bounce ? 3 : 0); ++count) {
                    EXPECT_GE(sounding_lufs(render_effect(shipped_bank(), c, count), speaker), music + 3.0)
                        << cue_names[static_cast<int>(c)] << " " << count << ", " << where;
                }
            }
            const Frames jingle =
                render_music_after(shipped_bank(), world, Music::stage_cleared, theme_pass_frames(theme_of(Music::stage_cleared)));
            EXPECT_GE(sounding_lufs(jingle, speaker), music + 3.0) << "the stage-clear jingle, " << where;
        }
    }
}

// The bite, the reward of play, sounds at least as loud as any world's music and louder than
// every cue that only informs.
TEST(MixQuality, TheBiteIsHeardOverTheMusicAndTheInformingCues) {
    const double bite = sounding_lufs(render_effect(shipped_bank(), Cue::food_eaten));
    for (const Music m : worlds) {
        EXPECT_GE(bite, integrated_lufs(one_pass(m))) << music_names[static_cast<int>(m)];
    }
    for (const Cue c : {Cue::floor_step, Cue::pod_bounce, Cue::enemy_falls, Cue::pickup_appears, Cue::slow_running_out}) {
        for (int count = 0; count <= (c == Cue::pod_bounce ? 3 : 0); ++count) {
            EXPECT_GT(bite, sounding_lufs(render_effect(shipped_bank(), c, count)))
                << cue_names[static_cast<int>(c)] << " " << count;
        }
    }
}

// Steady notes up to C7 on every pulse and the saw: under -40 dB of inharmonic energy.
TEST(MixQuality, PulseAndSawDoNotAlias) {
    for (const Wave wave : {Wave::pulse, Wave::saw}) {
        for (const int duty : {32, 64, 128}) {
            VoiceSpec v;
            v.wave = wave;
            v.duty = static_cast<std::uint8_t>(duty);
            v.volume = 100;
            v.sustain = 100;
            for (const int note : {48, 72, 88, 96}) {
                Frames f = render_note(v, note, 0, 32768 + 480);
                f.erase(f.begin(), f.begin() + 960);
                const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                EXPECT_LT(inharmonic_db(f, f0), -40.0) << "wave " << static_cast<int>(wave) << " duty " << duty << " note " << note;
            }
            if (wave == Wave::saw) break;
        }
    }
}

}  // namespace
