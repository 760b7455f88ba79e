// SPDX-License-Identifier: MIT
// The sound data file: instruments, effects and music as records, and its binary layout
// (written by the data builder, read by the game).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "sound/cues.h"

inline constexpr int sound_count_high = 24;  // a cue's count is held to 0..24

enum class Wave : std::uint8_t { pulse, triangle, noise, saw };
inline constexpr int wave_kinds = 4;

// How one voice sounds. Times in milliseconds, levels 0..100.
struct VoiceSpec {
    Wave wave = Wave::pulse;
    std::uint8_t duty = 128;     // pulse: high part of the cycle, in 1/256
    std::uint8_t volume = 50;
    std::uint8_t sustain = 50;
    std::uint16_t attack_ms = 2;
    std::uint16_t decay_ms = 50;
    std::uint16_t release_ms = 20;
    std::uint16_t vibrato_cents = 0;
    std::uint16_t vibrato_centihz = 0;
    std::uint16_t vibrato_delay_ms = 0;
    std::int8_t pan = 0;  // -100 left .. 100 right
    // pulse: the duty moves to sweep_duty over sweep_ms from each note's start (0: stays).
    std::uint8_t sweep_duty = 0;
    std::uint16_t sweep_ms = 0;
    bool operator==(const VoiceSpec&) const = default;
};

// One note of a voice: its pitch (MIDI number, 0 for a rest), the pitch it slides to over
// its length (0: none), and its length.
struct NoteStep {
    std::uint8_t note = 0;
    std::uint8_t slide_to = 0;
    std::uint16_t length_ms = 0;
    bool operator==(const NoteStep&) const = default;
};

// A voice playing its notes one after another: a layer of an effect, or a drum. An effect's
// layer sounds only for the counts from count_from to count_to, so a count can change the
// timbre as well as the pitch.
struct Layer {
    VoiceSpec voice;
    std::vector<NoteStep> steps;
    std::uint8_t count_from = 0, count_to = sound_count_high;
    bool operator==(const Layer&) const = default;
};

struct Effect {
    std::vector<Layer> layers;
    std::int8_t count_step = 0;  // semitones higher for each count the cue carries
    bool operator==(const Effect&) const = default;
};

// A pattern cell: hold, release, or a note (tone channels) or drum index + 2 (drums).
inline constexpr std::uint8_t cell_hold = 0;
inline constexpr std::uint8_t cell_off = 1;
inline constexpr std::uint8_t cell_first_note = 2;
inline constexpr int tone_channels = 3;  // lead, harmony, bass
inline constexpr int music_channels = tone_channels + 1;  // and drums

struct Pattern {
    std::array<std::vector<std::uint8_t>, music_channels> cells;  // all of one length
    std::uint8_t level = 100;  // the whole music's level in this pattern, in percent: a section breathes
    bool operator==(const Pattern&) const = default;
};

struct Theme {
    std::uint16_t tempo_bpm = 120;  // a step is a sixteenth note
    std::int16_t loop_to = -1;      // order position the end returns to; -1: play once
    std::uint8_t key = 0;           // the tonic, 0 (C) to 11 (B)
    // An interlude cuts the theme that plays, in that theme's key, and the theme goes on from
    // the pattern after the cut when it is asked for again (a jingle between a world's stages).
    bool interlude = false;
    std::int8_t then = -1;  // the music that follows a theme played once, in the same key; -1: silence
    std::array<VoiceSpec, tone_channels> channels{};
    std::vector<Layer> drums;
    std::vector<Pattern> patterns;
    std::vector<std::uint8_t> order;
    bool operator==(const Theme&) const = default;
};

struct SoundBank {
    std::array<Effect, cue_count> effects;
    std::array<Theme, music_count> themes;
    bool operator==(const SoundBank&) const = default;
};

// Room the game keeps; the builder and the loader both hold every file to it.
namespace sound_limits {
inline constexpr int layers = 3;
inline constexpr int steps = 64;
inline constexpr int drums = 8;
inline constexpr int patterns = 32;
inline constexpr int pattern_steps = 64;
inline constexpr int order = 64;
inline constexpr int tempo_low = 40, tempo_high = 300;
inline constexpr int time_ms = 10000;
inline constexpr int attack_low_ms = 1, release_low_ms = 2;  // no note starts or stops on a step
inline constexpr std::size_t file_bytes = 1 << 18;
}  // namespace sound_limits

inline constexpr const char* sound_file_name = "data/sound.dat";

std::vector<std::uint8_t> encode_sound_bank(const SoundBank& bank);
// The bank in bytes, or a failure naming the byte offset and what was wrong.
Result<SoundBank> decode_sound_bank(std::span<const std::uint8_t> bytes);
// Fails, saying what is wrong, unless every value lies within the limits above.
Result<void> check_voice(const VoiceSpec& voice);
