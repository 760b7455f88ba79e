// SPDX-License-Identifier: MIT
// The synthesizer's voice: an oscillator (pulse, triangle, saw, noise), an ADSR envelope,
// pitch slides, vibrato and the pulse's duty sweep, in integer maths so every machine makes the same samples. The
// edges of pulse and saw are band-limited: each is spread over 16 samples by a step made
// from a windowed sinc, so no partial above 20 kHz folds back into the hearing.
#pragma once

#include <array>
#include <cstdint>

#include "sound/sound_bank.h"

inline constexpr int sample_rate_hz = 48000;
// Pitch, slides and sequencing move at the start of each tick of 32 samples (1500 a second).
inline constexpr int tick_frames = 32;
inline constexpr int ticks_per_second = sample_rate_hz / tick_frames;
inline constexpr std::int32_t envelope_full = 1 << 24;
// The wave is heard this many samples late, so an edge's step can start before the edge;
// the envelope is delayed with it, so a note sounds from its first sample on the ramp.
inline constexpr int edge_half_width = 8;
inline constexpr int wave_ring_size = 32;

enum class EnvelopeStage : std::uint8_t { off, attack, decay, sustain, release };

// A note asked for while the voice fades out to take another shape.
struct PendingNote {
    int note = 0;  // 0: none
    int slide_to = 0;
    std::int32_t slide_ticks = 0;
};

struct Voice {
    VoiceSpec shape;
    EnvelopeStage stage = EnvelopeStage::off;
    std::int32_t level = 0;  // envelope, 0..envelope_full
    // The envelope of the last edge_half_width samples, heard with their wave, and how many
    // samples in a row it has been 0 (edge_half_width or more: nothing is left to hear).
    std::array<std::int32_t, edge_half_width> level_ring{};
    std::int32_t quiet_samples = edge_half_width;
    // A new shape waits for the old sound to fade out, so a change of wave never steps.
    bool reshape_pending = false;
    VoiceSpec next_shape;
    PendingNote pending;
    std::int32_t attack_step = 0, decay_step = 0, release_step = 0, sustain_level = 0;
    std::int32_t volume_q8 = 0, gain_left_q8 = 256, gain_right_q8 = 256;
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;
    // The pulse's duty, and the one it takes at the next rising edge, where both levels
    // can change without a step the band-limited edge does not cover.
    std::int32_t duty = 128, next_duty = 128;
    std::uint16_t lfsr = 0x4001;
    // The wave from edge_half_width samples ago to edge_half_width ahead, the edges' steps added.
    std::array<std::int32_t, wave_ring_size> wave_ring{};
    std::uint32_t wave_at = 0;
    std::int32_t pitch_from = 0, pitch_to = 0;  // in 1/256 semitone
    std::int32_t slide_ticks = 0, note_ticks = 0;
    std::int32_t vibrato_depth = 0, vibrato_delay_ticks = 0;
    std::uint32_t vibrato_phase = 0, vibrato_increment = 0;
};

// Phase step per sample for a pitch in 1/256 semitone (MIDI numbering: 69 * 256 is 440 Hz).
std::uint32_t phase_increment(std::int32_t pitch_q8);
std::int32_t milliseconds_to_ticks(std::int32_t ms);

// A silent voice takes the shape at once; a sounding one fades out over 2 ms first, and the
// notes asked for meanwhile start once it has.
void set_voice_spec(Voice& voice, const VoiceSpec& shape);
// Starts a note from the envelope's present level, so a new note never jumps; from silence
// the wave starts where it crosses zero (the pulse, which never does, on its high part).
// With slide_to above 0 the pitch glides there over slide_ticks.
void start_note(Voice& voice, int note, int slide_to, std::int32_t slide_ticks);
void release_note(Voice& voice);
// Off, and nothing of its last sound left to hear.
bool is_silent(const Voice& voice);
// Adds one tick of the voice to the left and right sums.
void render_tick(Voice& voice, std::int32_t* left, std::int32_t* right);
