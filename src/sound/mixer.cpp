// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "sound/mixer.h"

#include <cstdlib>

namespace {

// Ticks of a sixteenth note times the tempo: 1500 ticks a second, 4 steps a beat.
constexpr std::int32_t step_length_times_tempo = ticks_per_second * 60 / 4;
// Music turned on or off, and the volume from 0 % to 100 %, glide over 10 ms, so a change
// never clicks.
constexpr std::int32_t gain_glide_per_frame = (65536 + 479) / 480;
// A pattern's level glides over 250 ms from silence to full.
constexpr std::int32_t section_glide_per_frame = (65536 + 11999) / 12000;
// Above the knee the mix is squeezed to a quarter, so a pile of sounds bends instead of
// clipping; the hard limit is a last guard a test holds the mix below.
constexpr std::int32_t limiter_knee = 24000;
constexpr std::int32_t hard_limit = 32000;

void start_layer(LayerPlayer& p, const Layer& layer, int transpose) {
    set_voice_spec(p.voice, layer.voice);
    p.layer = &layer;
    p.step = -1;
    p.ticks_left = 0;
    p.transpose = transpose;
}

int clamp_note(int note) { return note < 1 ? 1 : note > 127 ? 127 : note; }

// At each tick: the next note when the present one has run out, the release after the last.
void advance_layer(LayerPlayer& p) {
    if (p.layer == nullptr || --p.ticks_left > 0) return;
    if (++p.step >= static_cast<int>(p.layer->steps.size())) {
        release_note(p.voice);
        p.layer = nullptr;
        return;
    }
    const NoteStep& s = p.layer->steps[p.step];
    p.ticks_left = milliseconds_to_ticks(s.length_ms);
    if (s.note == 0) {
        release_note(p.voice);
    } else {
        start_note(p.voice, clamp_note(s.note + p.transpose), s.slide_to == 0 ? 0 : clamp_note(s.slide_to + p.transpose),
                   p.ticks_left);
    }
}

void start_effect(SoundMixer& m, int cue, int count) {
    const Effect& effect = m.bank->effects[cue];
    // The same cue again takes over its own slot; else a free one; else the oldest.
    EffectSlot* slot = nullptr;
    for (EffectSlot& s : m.effects) {
        if (s.cue == cue) slot = &s;
    }
    for (EffectSlot& s : m.effects) {
        if (slot != nullptr) break;
        bool silent = true;
        for (const LayerPlayer& p : s.layers) silent = silent && is_silent(p.voice);
        if (silent) slot = &s;
    }
    if (slot == nullptr) {
        slot = &m.effects[0];
        for (EffectSlot& s : m.effects) {
            if (s.started < slot->started) slot = &s;
        }
    }
    slot->cue = cue;
    slot->started = m.ticks;
    const int held = count < 0 ? 0 : count > sound_count_high ? sound_count_high : count;
    const int transpose = effect.count_step * held;
    for (std::size_t i = 0; i < slot->layers.size(); ++i) {
        LayerPlayer& p = slot->layers[i];
        if (i < effect.layers.size() && held >= effect.layers[i].count_from && held <= effect.layers[i].count_to) {
            start_layer(p, effect.layers[i], transpose);
        } else {
            release_note(p.voice);
            p.layer = nullptr;
        }
    }
}

void apply_cell(MusicPlayer& mp, int channel, std::uint8_t cell) {
    if (cell == cell_hold) return;
    if (channel < tone_channels) {
        Voice& v = mp.tones[channel];
        if (cell == cell_off) {
            release_note(v);
        } else {
            start_note(v, clamp_note(cell + mp.transpose), 0, 0);
        }
        return;
    }
    if (cell == cell_off) {
        release_note(mp.drum.voice);
        mp.drum.layer = nullptr;
    } else {
        start_layer(mp.drum, mp.theme->drums[cell - cell_first_note], 0);
    }
}

void apply_step(MusicPlayer& mp) {
    const Pattern& p = mp.theme->patterns[mp.theme->order[mp.order_position]];
    mp.section_target_q16 = p.level * 65536 / 100;
    for (int c = 0; c < music_channels; ++c) apply_cell(mp, c, p.cells[c][mp.step]);
}

void stop_music(MusicPlayer& mp) {
    for (Voice& v : mp.tones) release_note(v);
    release_note(mp.drum.voice);
    mp.drum.layer = nullptr;
    mp.theme = nullptr;
    mp.music = -1;
}

// The nearest way from one key to another, -5 to +6 semitones.
int key_distance(int from, int to) {
    const int up = ((to - from) % 12 + 12) % 12;
    return up > 6 ? up - 12 : up;
}

void start_music(SoundMixer& m, int music) {
    MusicPlayer& mp = m.music;
    const Theme& theme = m.bank->themes[music];
    int position = 0;
    mp.transpose = 0;
    if (theme.interlude) {
        if (mp.theme != nullptr && !mp.theme->interlude && mp.theme->loop_to >= 0) {
            // Cut at the next pattern, which is where it goes on.
            const int next = mp.order_position + 1;
            mp.paused_music = mp.music;
            mp.paused_position = next < static_cast<int>(mp.theme->order.size()) ? next : mp.theme->loop_to;
        }
        if (mp.paused_music >= 0) mp.transpose = key_distance(theme.key, m.bank->themes[mp.paused_music].key);
    } else {
        if (mp.paused_music == music) position = mp.paused_position;
        mp.paused_music = -1;
    }
    mp.theme = &theme;
    mp.music = music;
    mp.order_position = position;
    mp.step = 0;
    // Step k then starts at tick ceil(k * 22500 / tempo), step 0 at the first tick.
    mp.tempo_sum = -static_cast<std::int32_t>(theme.tempo_bpm);
    for (int c = 0; c < tone_channels; ++c) set_voice_spec(mp.tones[c], theme.channels[c]);
    apply_step(mp);
}

// Seamless by construction: the loop only moves the position, and every voice rings on.
void advance_music(SoundMixer& m) {
    MusicPlayer& mp = m.music;
    if (mp.theme == nullptr) return;
    mp.tempo_sum += mp.theme->tempo_bpm;
    if (mp.tempo_sum < step_length_times_tempo) return;
    mp.tempo_sum -= step_length_times_tempo;
    const Pattern& p = mp.theme->patterns[mp.theme->order[mp.order_position]];
    if (++mp.step >= static_cast<int>(p.cells[0].size())) {
        mp.step = 0;
        if (++mp.order_position >= static_cast<int>(mp.theme->order.size())) {
            if (mp.theme->loop_to < 0) {
                if (mp.theme->then < 0) {
                    stop_music(mp);
                } else {
                    start_music(m, mp.theme->then);
                }
                return;
            }
            mp.order_position = mp.theme->loop_to;
        }
    }
    apply_step(mp);
}

std::int32_t glide(std::int32_t gain, std::int32_t target, std::int32_t step = gain_glide_per_frame) {
    if (gain < target) return gain + step < target ? gain + step : target;
    if (gain > target) return gain - step > target ? gain - step : target;
    return gain;
}

std::int16_t limit(std::int32_t x) {
    std::int32_t a = std::abs(x);
    if (a > limiter_knee) a = limiter_knee + (a - limiter_knee) / 4;
    if (a > hard_limit) a = hard_limit;
    return static_cast<std::int16_t>(x < 0 ? -a : a);
}

}  // namespace

void reset_mixer(SoundMixer& mixer, const SoundBank* bank, int volume_level, bool music_on) {
    mixer = SoundMixer{};
    mixer.bank = bank;
    apply_command(mixer, {CommandKind::levels, static_cast<std::int16_t>(volume_level), static_cast<std::int16_t>(music_on)});
}

void apply_command(SoundMixer& m, const SoundCommand& c) {
    switch (c.kind) {
        case CommandKind::cue:
            if (m.bank != nullptr && c.id >= 0 && c.id < static_cast<int>(cue_count)) start_effect(m, c.id, c.param);
            break;
        case CommandKind::music:
            if (m.bank == nullptr || c.id < 0 || c.id >= static_cast<int>(music_count)) break;
            // Asking for what already plays lets it play on, so a return to the menu does not restart it.
            if (m.music.music != c.id) start_music(m, c.id);
            break;
        case CommandKind::stop_music: stop_music(m.music); break;
        case CommandKind::levels: {
            const int level = c.id < 0 ? 0 : c.id > 4 ? 4 : c.id;
            m.master_target_q16 = level * 16384;
            m.music_target_q16 = c.param != 0 ? 65536 : 0;
            // Levels set before the first sound take hold at once.
            if (!m.levels_set) {
                m.master_gain_q16 = m.master_target_q16;
                m.music_gain_q16 = m.music_target_q16;
                m.levels_set = true;
            }
            break;
        }
    }
}

void mix_one_tick(SoundMixer& m) {
    std::array<std::int32_t, tick_frames> music_l{}, music_r{}, left{}, right{};
    if (m.bank != nullptr) {
        advance_music(m);
        advance_layer(m.music.drum);
        for (Voice& v : m.music.tones) render_tick(v, music_l.data(), music_r.data());
        render_tick(m.music.drum.voice, music_l.data(), music_r.data());
        for (EffectSlot& slot : m.effects) {
            for (LayerPlayer& p : slot.layers) {
                advance_layer(p);
                render_tick(p.voice, left.data(), right.data());
            }
        }
    }
    for (int i = 0; i < tick_frames; ++i) {
        m.music_gain_q16 = glide(m.music_gain_q16, m.music_target_q16);
        m.master_gain_q16 = glide(m.master_gain_q16, m.master_target_q16);
        m.music.section_gain_q16 = glide(m.music.section_gain_q16, m.music.section_target_q16, section_glide_per_frame);
        const std::int64_t music_gain = static_cast<std::int64_t>(m.music_gain_q16) * m.music.section_gain_q16 >> 16;
        const std::int64_t l = left[i] + (music_l[i] * music_gain >> 16);
        const std::int64_t r = right[i] + (music_r[i] * music_gain >> 16);
        m.tick_out[2 * i] = limit(static_cast<std::int32_t>(l * m.master_gain_q16 >> 16));
        m.tick_out[2 * i + 1] = limit(static_cast<std::int32_t>(r * m.master_gain_q16 >> 16));
    }
    m.tick_used = 0;
    ++m.ticks;
}
