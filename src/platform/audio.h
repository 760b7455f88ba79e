// SPDX-License-Identifier: MIT
// Audio out.
#pragma once

#include <cstdint>

#include "platform/result.h"

// --- Audio: 48 kHz stereo, 16-bit frames (left, right). The sound module registers its
// mixer; a device calls it on its own thread, and without one (headless, no device) it
// makes exactly 800 frames at each retrace while a WAV is written, so a cue raised during
// retrace F sounds in frames 800 F to 800 F + 799.
constexpr int audio_rate_hz = 48000;
constexpr int audio_frames_per_retrace = audio_rate_hz / 60;
using AudioMixer = void (*)(std::int16_t* frames, int count);
void set_audio_mixer(AudioMixer mixer);  // nullptr: silence; waits for a mix in progress
// Starts the back end's device. Fails with why the game goes on silently; a back end that is
// silent by nature, as headless is, succeeds and says nothing.
Result<void> start_audio();
void stop_audio();
