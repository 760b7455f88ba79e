// SPDX-License-Identifier: MIT
#include "sound/synth.h"

#include <array>
#include <cstdlib>

namespace {

// round(f * 2^32 / 48000) for MIDI notes 120 to 132; every lower octave halves them.
constexpr std::array<std::uint32_t, 13> top_octave{
    749115498u,  793660223u,  840853716u,  890853480u,  943826385u,  999949222u,  1059409297u,
    1122405052u, 1189146729u, 1259857073u, 1334772074u, 1414141751u, 1498230996u,
};
constexpr std::int32_t highest_pitch = 131 * 256 + 255;

std::uint32_t octave_shifted(int index, int shift) {
    return shift == 0 ? top_octave[index] : (top_octave[index] + (1u << (shift - 1))) >> shift;
}

// -256..256, rising then falling over one cycle.
std::int32_t triangle_of(std::uint32_t phase) {
    const std::int32_t t = static_cast<std::int32_t>(phase >> 22);  // 0..1023
    return t < 512 ? t - 256 : 767 - t;
}

std::int32_t step_for(std::int32_t ms) {
    const std::int32_t samples = ms * (sample_rate_hz / 1000);
    return samples > 0 ? envelope_full / samples : envelope_full;
}

void update_pitch(Voice& v) {
    std::int32_t pitch = v.pitch_from;
    if (v.slide_ticks > 0) {
        const std::int32_t done = v.note_ticks < v.slide_ticks ? v.note_ticks : v.slide_ticks;
        pitch += static_cast<std::int32_t>(static_cast<std::int64_t>(v.pitch_to - v.pitch_from) * done / v.slide_ticks);
    }
    if (v.vibrato_depth > 0 && v.note_ticks >= v.vibrato_delay_ticks) {
        v.vibrato_phase += v.vibrato_increment;
        pitch += v.vibrato_depth * triangle_of(v.vibrato_phase) / 256;
    }
    v.increment = phase_increment(pitch);
    ++v.note_ticks;
}

std::int32_t oscillate(Voice& v) {
    const std::uint32_t before = v.phase;
    switch (v.shape.wave) {
        case Wave::pulse: {
            v.phase += v.increment;
            const std::int32_t duty = v.shape.duty;
            // Both levels weighted by the other's share, so the wave has no DC at any duty.
            return static_cast<std::int32_t>(before >> 24) < duty ? (256 - duty) * 64 : -duty * 64;
        }
        case Wave::triangle: {
            v.phase += v.increment;
            const std::int32_t t = static_cast<std::int32_t>(before >> 16);
            return t < 32768 ? t - 16384 : 49151 - t;
        }
        case Wave::saw:
            v.phase += v.increment;
            return static_cast<std::int32_t>(before >> 17) - 16384;
        case Wave::noise: {
            // The shift register steps at 16 times the note's frequency, at most once a sample.
            const std::uint64_t sum = static_cast<std::uint64_t>(before) + (static_cast<std::uint64_t>(v.increment) << 4);
            v.phase = static_cast<std::uint32_t>(sum);
            if ((sum >> 32) != 0) {
                const unsigned bit = (v.lfsr ^ (v.lfsr >> 1)) & 1u;
                v.lfsr = static_cast<std::uint16_t>((v.lfsr >> 1) | (bit << 14));
            }
            return (v.lfsr & 1u) != 0 ? 8192 : -8192;
        }
    }
    return 0;
}

void step_envelope(Voice& v) {
    switch (v.stage) {
        case EnvelopeStage::attack:
            v.level += v.attack_step;
            if (v.level >= envelope_full) {
                v.level = envelope_full;
                v.stage = EnvelopeStage::decay;
            }
            break;
        case EnvelopeStage::decay:
            v.level -= v.decay_step;
            if (v.level <= v.sustain_level) {
                v.level = v.sustain_level;
                v.stage = EnvelopeStage::sustain;
            }
            break;
        case EnvelopeStage::release:
            v.level -= v.release_step;
            if (v.level <= 0) {
                v.level = 0;
                v.stage = EnvelopeStage::off;
            }
            break;
        case EnvelopeStage::sustain:
        case EnvelopeStage::off: break;
    }
}

}  // namespace

std::uint32_t phase_increment(std::int32_t pitch_q8) {
    if (pitch_q8 < 0) pitch_q8 = 0;
    if (pitch_q8 > highest_pitch) pitch_q8 = highest_pitch;
    const int semitone = pitch_q8 >> 8;
    const int shift = 10 - semitone / 12;
    const int index = semitone % 12;
    const std::uint32_t a = octave_shifted(index, shift);
    const std::uint32_t b = octave_shifted(index + 1, shift);
    return a + static_cast<std::uint32_t>((static_cast<std::uint64_t>(b - a) * static_cast<std::uint32_t>(pitch_q8 & 255)) >> 8);
}

std::int32_t milliseconds_to_ticks(std::int32_t ms) {
    const std::int32_t ticks = ms * ticks_per_second / 1000;
    return ticks > 0 ? ticks : 1;
}

void set_voice_spec(Voice& v, const VoiceSpec& shape) {
    v.shape = shape;
    v.attack_step = step_for(shape.attack_ms);
    v.decay_step = step_for(shape.decay_ms);
    v.release_step = step_for(shape.release_ms);
    v.sustain_level = static_cast<std::int32_t>(static_cast<std::int64_t>(envelope_full) * shape.sustain / 100);
    v.volume_q8 = shape.volume * 256 / 100;
    v.gain_left_q8 = shape.pan <= 0 ? 256 : 256 * (100 - shape.pan) / 100;
    v.gain_right_q8 = shape.pan >= 0 ? 256 : 256 * (100 + shape.pan) / 100;
    v.vibrato_depth = shape.vibrato_cents * 256 / 100;
    v.vibrato_delay_ticks = shape.vibrato_delay_ms * ticks_per_second / 1000;
    v.vibrato_increment =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(shape.vibrato_centihz) << 32) / (100u * ticks_per_second));
}

void start_note(Voice& v, int note, int slide_to, std::int32_t slide_ticks) {
    v.pitch_from = note * 256;
    v.pitch_to = slide_to > 0 ? slide_to * 256 : v.pitch_from;
    v.slide_ticks = slide_to > 0 ? slide_ticks : 0;
    v.note_ticks = 0;
    v.vibrato_phase = 0;
    v.stage = EnvelopeStage::attack;
}

void release_note(Voice& v) {
    if (v.stage != EnvelopeStage::off) v.stage = EnvelopeStage::release;
}

bool is_silent(const Voice& v) { return v.stage == EnvelopeStage::off; }

void render_tick(Voice& v, std::int32_t* left, std::int32_t* right) {
    if (v.stage == EnvelopeStage::off) return;
    update_pitch(v);
    for (int i = 0; i < tick_frames; ++i) {
        step_envelope(v);
        const std::int32_t wave = oscillate(v);
        const std::int32_t s = ((wave * (v.level >> 9)) >> 15) * v.volume_q8 >> 8;
        left[i] += s * v.gain_left_q8 >> 8;
        right[i] += s * v.gain_right_q8 >> 8;
    }
}
