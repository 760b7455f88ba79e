// SPDX-License-Identifier: MIT
// Renders effects and themes on a mixer of their own, away from the game's: for the review
// tool, the tests and the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/mixer.h"

using Frames = std::vector<std::int16_t>;  // left, right interleaved

// One pass through a theme's order, in frames (a step is 720000 / tempo frames, on ticks).
std::int64_t theme_pass_frames(const Theme& theme);
// The effect from its start until every voice is silent (at most max_frames), at full volume.
Frames render_effect(const SoundBank& bank, Cue cue, int count = 0, std::int64_t max_frames = 5 * sample_rate_hz);
// frames of the music from its start, at full volume.
Frames render_music(const SoundBank& bank, Music music, std::int64_t frames);
// frames of the music from where it starts after lead_in frames of before, at full volume:
// an interlude as it is heard, in the key of the theme it cuts.
Frames render_music_after(const SoundBank& bank, Music before, Music music, std::int64_t frames,
                          std::int64_t lead_in = 2 * sample_rate_hz);
// One voice alone: note (sliding to slide_to over the frames, when not 0), at its volume.
Frames render_note(const VoiceSpec& voice, int note, int slide_to, std::int64_t frames);
// Mixes frames on mixer, as the platform would, taking nothing from a queue.
void mix_quietly(SoundMixer& mixer, std::int16_t* out, std::int64_t frames);
bool all_silent(const SoundMixer& mixer);
