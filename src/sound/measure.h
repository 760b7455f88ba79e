// SPDX-License-Identifier: MIT
// Figures to judge the sound by numbers as well as by ear: loudness as BS.1770 weighs it,
// A-weighted levels, aliasing, stereo width and the shape of a theme. For the review tool
// and the tests; the game never calls these.
#pragma once

#include <complex>
#include <vector>

#include "sound/render.h"

// In place, radix 2; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a);

// Where the sound is heard: full range, or a laptop's or phone's small speaker, which gives
// next to nothing under 200 Hz (measured through a 4th-order high pass at 200 Hz).
enum class Speaker { full_range, small };

// Integrated loudness in LUFS, gated (400 ms blocks, -70 LUFS and 10 LU under the mean).
double integrated_lufs(const Frames& frames, Speaker speaker = Speaker::full_range);
// Loudness in LUFS while the sound sounds, from its first non-zero sample to its last: how
// loud a short cue is heard, to set against a theme's integrated loudness.
double sounding_lufs(const Frames& frames, Speaker speaker = Speaker::full_range);
// Loudness range in LU: the spread of the 3 s short-term loudness from its 10th to its 95th
// percentile (gated at -70 LUFS and 20 LU under the mean): how much a theme breathes.
double loudness_range_lu(const Frames& frames);
// The first sample that is not 0, as a size (the larger of left and right): how hard a
// sound starts from silence. 0 for silence.
int first_sound(const Frames& frames);
// Mean power after A-weighting, in dB against a full-scale sine.
double a_weighted_db(const Frames& frames);
// Energy away from the harmonics of f0_hz against all energy, in dB, over the first 32768
// frames: aliasing and any other inharmonic sound.
double inharmonic_db(const Frames& frames, double f0_hz);
// The mean frequency weighted by power over the first 8192 frames: how bright a sound is.
double spectral_centroid_hz(const Frames& frames);
// Correlation of left and right: 1 is mono.
double stereo_correlation(const Frames& frames);

struct ThemeShape {
    double intro_s = 0;  // before the loop point
    double loop_s = 0;   // from the loop point to the end (the whole theme for a stinger)
    int bars = 0;        // in one pass, 16 steps each
    int distinct_bars = 0;
    int distinct_phrases = 0;  // distinct runs of four bars
};
ThemeShape theme_shape(const Theme& theme);
// The theme with one part only: a tone channel 0..2, or the drums (tone_channels).
Theme solo_part(const Theme& theme, int part);
