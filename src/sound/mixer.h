// SPDX-License-Identifier: MIT
// The sequencer and the mix: effect slots, the music player, the levels, and the frames
// they make. One mixer runs on one thread; commands reach it through the queue in sound.h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/input.h"
#include "sound/sound_bank.h"
#include "sound/synth.h"

enum class CommandKind : std::uint8_t { cue, music, stop_music, levels };
struct SoundCommand {
    CommandKind kind = CommandKind::cue;
    std::int16_t id = 0;     // the cue, the music, or the volume level 0..4
    std::int16_t param = 0;  // the cue's count, or 1 when music is on
};

// A voice playing a layer's notes.
struct LayerPlayer {
    Voice voice;
    const Layer* layer = nullptr;  // null once its last note was released
    int step = 0;
    std::int32_t ticks_left = 0;
    int transpose = 0;
};

inline constexpr int effect_slots = 8;
struct EffectSlot {
    int cue = -1;
    std::uint32_t started = 0;  // the mixer's tick count at the start, to find the oldest
    std::array<LayerPlayer, sound_limits::layers> layers;
};

struct MusicPlayer {
    const Theme* theme = nullptr;  // null when no music plays
    int music = -1;
    int order_position = 0;
    int step = 0;
    std::int32_t tempo_sum = 0;  // ticks times tempo since the step began, less one tick's worth
    int transpose = 0;  // semitones: an interlude plays in the key of the theme it cut
    // The pattern's level: the music glides to it over 250 ms, so a section breathes without a step.
    std::int32_t section_gain_q16 = 65536, section_target_q16 = 65536;
    std::array<Voice, tone_channels> tones;
    LayerPlayer drum;
    // A theme an interlude cut off, and where it goes on: a world's theme runs on across its
    // two stages instead of starting again after the stage-cleared jingle.
    int paused_music = -1;
    int paused_position = 0;
};

struct SoundMixer {
    const SoundBank* bank = nullptr;
    std::array<EffectSlot, effect_slots> effects;
    MusicPlayer music;
    std::int32_t master_gain_q16 = 0, master_target_q16 = 0;
    std::int32_t music_gain_q16 = 0, music_target_q16 = 0;
    bool levels_set = false;
    std::uint32_t ticks = 0;
    std::array<std::int16_t, 2 * tick_frames> tick_out{};
    int tick_used = tick_frames;  // frames of tick_out already handed out
};

// Fresh mixer for a bank (which must outlive it): silent, levels as given.
void reset_mixer(SoundMixer& mixer, const SoundBank* bank, int volume_level, bool music_on);
void apply_command(SoundMixer& mixer, const SoundCommand& command);
// Makes the next frames (left, right interleaved); fetch is asked for commands at the start
// of every tick and returns false when it has none.
template <typename Fetch>
void mix_frames(SoundMixer& mixer, std::int16_t* out, int frames, Fetch&& fetch);
void mix_one_tick(SoundMixer& mixer);

template <typename Fetch>
void mix_frames(SoundMixer& mixer, std::int16_t* out, int frames, Fetch&& fetch) {
    while (frames > 0) {
        if (mixer.tick_used == tick_frames) {
            SoundCommand command;
            while (fetch(command)) apply_command(mixer, command);
            mix_one_tick(mixer);
        }
        const int n = frames < tick_frames - mixer.tick_used ? frames : tick_frames - mixer.tick_used;
        for (int i = 0; i < 2 * n; ++i) out[i] = mixer.tick_out[2 * mixer.tick_used + i];
        out += 2 * n;
        frames -= n;
        mixer.tick_used += n;
    }
}
