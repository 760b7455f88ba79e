// SPDX-License-Identifier: MIT
#include "platform/input.h"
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

// The band-limited step from 0 to 32768 over 16 samples, in 1/32 sample: the running sum of
// sinc(0.84 x) times a Blackman window 16 samples wide, scaled to end at 1 (a cut at 20.16
// kHz). Its first half; the second mirrors it.
constexpr int step_points_per_sample = 32;
constexpr std::array<std::int32_t, edge_half_width * step_points_per_sample + 1> step_half{
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 0,
    0, -1, -2, -2, -3, -4, -5, -7, -8, -9, -11, -13,
    -14, -16, -18, -20, -22, -24, -25, -27, -29, -31, -33, -34,
    -36, -37, -38, -39, -39, -40, -40, -39, -39, -38, -36, -34,
    -32, -29, -26, -22, -18, -14, -9, -3, 3, 9, 16, 23,
    30, 38, 46, 54, 63, 71, 79, 88, 96, 104, 111, 119,
    126, 132, 138, 143, 147, 150, 152, 154, 154, 153, 150, 147,
    142, 135, 127, 118, 107, 95, 82, 67, 50, 32, 13, -7,
    -29, -51, -74, -98, -123, -148, -173, -198, -223, -248, -273, -296,
    -319, -340, -360, -379, -395, -409, -421, -431, -437, -441, -442, -439,
    -433, -424, -411, -394, -373, -349, -320, -289, -253, -214, -171, -125,
    -75, -23, 32, 89, 148, 209, 271, 334, 398, 462, 525, 587,
    648, 707, 763, 817, 866, 912, 953, 988, 1018, 1042, 1059, 1069,
    1071, 1066, 1052, 1030, 999, 959, 910, 852, 785, 708, 623, 529,
    427, 317, 198, 73, -59, -197, -340, -487, -638, -792, -947, -1102,
    -1258, -1411, -1561, -1707, -1848, -1981, -2107, -2222, -2327, -2418, -2496, -2559,
    -2605, -2632, -2640, -2628, -2593, -2536, -2453, -2346, -2212, -2051, -1862, -1644,
    -1396, -1118, -810, -472, -102, 298, 729, 1191, 1683, 2205, 2757, 3337,
    3945, 4580, 5240, 5926, 6635, 7365, 8117, 8887, 9675, 10479, 11296, 12126,
    12965, 13813, 14666, 15524, 16384,
};
static_assert(step_half.back() == 16384);

std::int32_t step_point(int k) {
    constexpr int last = 2 * edge_half_width * step_points_per_sample;
    return k <= last / 2 ? step_half[k] : 32768 - step_half[last - k];
}

// The step at pos, in 1/65536 sample from its start, linearly between its points.
std::int32_t step_at(std::int32_t pos) {
    constexpr int shift = 16 - 5;  // 65536 / step_points_per_sample
    static_assert(1 << (16 - shift) == step_points_per_sample);
    const int k = pos >> shift;
    const std::int32_t a = step_point(k), b = step_point(k + 1);
    return a + ((b - a) * (pos & ((1 << shift) - 1)) >> shift);
}

// An edge of height jump, fraction_q16 / 65536 of the way from this sample to the next: the
// naive wave already jumps there, so each sample around it gets the band-limited step less
// the naive one.
void add_edge(Voice& v, std::int32_t jump, std::int64_t fraction_q16) {
    const std::int32_t fraction = static_cast<std::int32_t>(fraction_q16 < 1 ? 1 : fraction_q16 > 65536 ? 65536 : fraction_q16);
    for (int m = 1 - edge_half_width; m <= edge_half_width; ++m) {
        std::int32_t h = step_at((m + edge_half_width) * 65536 - fraction);
        if (m >= 1) h -= 32768;
        v.wave_ring[(v.wave_at + static_cast<std::uint32_t>(m)) % wave_ring_size] += jump * h >> 15;
    }
}

// The fraction of this sample's phase step at which the phase reaches edge (a 33-bit phase),
// in 1/65536.
std::int64_t edge_fraction(std::uint32_t phase, std::uint64_t edge, std::uint32_t increment) {
    return static_cast<std::int64_t>(((edge - phase) << 16) / increment);
}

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
    if (v.shape.sweep_duty != 0) {
        const std::int32_t ticks = milliseconds_to_ticks(v.shape.sweep_ms);
        const std::int32_t done = v.note_ticks < ticks ? v.note_ticks : ticks;
        v.next_duty = v.shape.duty + (v.shape.sweep_duty - v.shape.duty) * done / ticks;
    }
    ++v.note_ticks;
}

// The naive wave at this sample; the edges it crosses before the next one are added to
// the ring as band-limited steps.
std::int32_t oscillate(Voice& v) {
    const std::uint32_t before = v.phase;
    const std::uint64_t end = static_cast<std::uint64_t>(before) + v.increment;
    constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
    switch (v.shape.wave) {
        case Wave::pulse: {
            v.phase += v.increment;
            const std::int32_t duty = v.duty;
            const std::uint64_t fall = static_cast<std::uint64_t>(duty) << 24;
            if (before < fall && fall <= end) add_edge(v, -256 * 64, edge_fraction(before, fall, v.increment));
            if (end >= wrap) {
                // A new duty starts with the cycle: the rising edge goes from the old low level
                // to the new high one.
                v.duty = v.next_duty;
                add_edge(v, (256 - v.duty + duty) * 64, edge_fraction(before, wrap, v.increment));
                const std::uint64_t next_fall = (static_cast<std::uint64_t>(v.duty) << 24) + wrap;
                if (next_fall <= end) add_edge(v, -256 * 64, edge_fraction(before, next_fall, v.increment));
            }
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
            if (end >= wrap) add_edge(v, -32768, edge_fraction(before, wrap, v.increment));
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

// This sample's wave into the ring, and the one from edge_half_width samples ago out of it.
std::int32_t next_wave(Voice& v) {
    v.wave_ring[v.wave_at % wave_ring_size] += oscillate(v);
    std::int32_t& out = v.wave_ring[(v.wave_at - edge_half_width) % wave_ring_size];
    const std::int32_t wave = out;
    out = 0;
    ++v.wave_at;
    return wave;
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

namespace {

// A voice fading out to change its shape takes 2 ms to fall silent from full.
constexpr std::int32_t reshape_fade_step = envelope_full / (2 * sample_rate_hz / 1000);

bool nothing_heard(const Voice& v) { return v.quiet_samples >= edge_half_width; }

void take_shape(Voice& v, const VoiceSpec& shape) {
    v.shape = shape;
    v.duty = v.next_duty = shape.duty;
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

// Where a wave starts from silence: on its rising zero crossing, so the first samples are
// as small as the attack makes them.
std::uint32_t starting_phase(Wave wave) {
    switch (wave) {
        case Wave::triangle: return 1u << 30;
        case Wave::saw: return 1u << 31;
        case Wave::pulse:
        case Wave::noise: break;
    }
    return 0;
}

}  // namespace

void set_voice_spec(Voice& v, const VoiceSpec& shape) {
    if (nothing_heard(v)) {
        take_shape(v, shape);
        v.reshape_pending = false;
        v.pending = {};
        return;
    }
    if (!v.reshape_pending && shape == v.shape) return;
    if (!v.reshape_pending) v.pending = {};
    v.reshape_pending = true;
    v.next_shape = shape;
    if (v.stage != EnvelopeStage::off) {
        v.stage = EnvelopeStage::release;
        v.release_step = reshape_fade_step;
    }
}

void start_note(Voice& v, int note, int slide_to, std::int32_t slide_ticks) {
    if (v.reshape_pending) {
        v.pending = {note, slide_to, slide_ticks};
        return;
    }
    if (nothing_heard(v)) {
        v.phase = starting_phase(v.shape.wave);
        v.wave_ring.fill(0);
        v.duty = v.shape.duty;
    }
    v.next_duty = v.shape.duty;
    v.pitch_from = note * 256;
    v.pitch_to = slide_to > 0 ? slide_to * 256 : v.pitch_from;
    v.slide_ticks = slide_to > 0 ? slide_ticks : 0;
    v.note_ticks = 0;
    v.vibrato_phase = 0;
    v.stage = EnvelopeStage::attack;
}

void release_note(Voice& v) {
    v.pending = {};
    if (v.stage != EnvelopeStage::off) v.stage = EnvelopeStage::release;
}

bool is_silent(const Voice& v) { return v.stage == EnvelopeStage::off && nothing_heard(v); }

void render_tick(Voice& v, std::int32_t* left, std::int32_t* right) {
    if (v.reshape_pending && nothing_heard(v)) {
        v.reshape_pending = false;
        take_shape(v, v.next_shape);
        const PendingNote note = v.pending;
        v.pending = {};
        if (note.note > 0) start_note(v, note.note, note.slide_to, note.slide_ticks);
    }
    if (is_silent(v)) return;
    update_pitch(v);
    for (int i = 0; i < tick_frames; ++i) {
        step_envelope(v);
        std::int32_t& delayed = v.level_ring[v.wave_at % edge_half_width];
        const std::int32_t level = delayed;
        delayed = v.level;
        v.quiet_samples = v.level != 0 ? 0 : v.quiet_samples < edge_half_width ? v.quiet_samples + 1 : edge_half_width;
        const std::int32_t wave = next_wave(v);
        const std::int32_t s = ((wave * (level >> 9)) >> 15) * v.volume_q8 >> 8;
        left[i] += s * v.gain_left_q8 >> 8;
        right[i] += s * v.gain_right_q8 >> 8;
    }
}
