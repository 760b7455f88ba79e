// SPDX-License-Identifier: MIT
#include "sound/render.h"

#include <algorithm>
#include <array>

// Renders sound offline by pulling frames from a private mixer, or from a bare voice for a single
// note, and works out how long one pass of a theme lasts. The mixer paths share one order: reset
// at volume level 4 with music on, apply the command directly, then pull frames. That first reset
// sets the gains at once, so no render begins with a volume glide.
std::int64_t theme_pass_frames(const Theme& theme) {
    std::int64_t steps = 0;
    for (const std::uint8_t p : theme.order) steps += static_cast<std::int64_t>(theme.patterns[p].cells[0].size());
    // Step k starts at the first tick where k * 22500 <= ticks * tempo.
    const std::int64_t per_step_times_tempo = ticks_per_second * 60 / 4;
    // Rounded up, as the mixer enters a step on the first tick that reaches it: 16 steps at tempo
    // 130 are 360000 / 130 = 2769.2, so 2770 ticks.
    const std::int64_t ticks = (steps * per_step_times_tempo + theme.tempo_bpm - 1) / theme.tempo_bpm;
    return ticks * tick_frames;
}

// The fetch that always returns false leaves the mixer with just the commands applied beforehand.
// Frames left over from a tick stay in the mixer and open the next call.
void mix_quietly(SoundMixer& mixer, std::int16_t* out, std::int64_t frames) {
    mix_frames(mixer, out, static_cast<int>(frames), [](SoundCommand&) { return false; });
}

// A layer in a rest has a silent voice but notes to come, so effect slots must have lost their
// layer too. The drum needs no such test: stop_music clears its layer along with the theme.
bool all_silent(const SoundMixer& mixer) {
    if (mixer.music.theme != nullptr || !is_silent(mixer.music.drum.voice)) return false;
    for (const Voice& v : mixer.music.tones) {
        if (!is_silent(v)) return false;
    }
    for (const EffectSlot& slot : mixer.effects) {
        for (const LayerPlayer& p : slot.layers) {
            if (p.layer != nullptr || !is_silent(p.voice)) return false;
        }
    }
    return true;
}

Frames render_effect(const SoundBank& bank, Cue cue, int count, std::int64_t max_frames) {
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, 4, true);
    apply_command(*mixer, {CommandKind::cue, static_cast<std::int16_t>(cue), static_cast<std::int16_t>(count)});
    Frames out;
    std::int16_t block[2 * tick_frames];
    // Whole ticks, so the effect's own end is in the samples.
    do {
        mix_quietly(*mixer, block, tick_frames);
        out.insert(out.end(), block, block + 2 * tick_frames);
    } while (!all_silent(*mixer) && static_cast<std::int64_t>(out.size() / 2) < max_frames);
    return out;
}

Frames render_music(const SoundBank& bank, Music music, std::int64_t frames) {
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, 4, true);
    apply_command(*mixer, {CommandKind::music, static_cast<std::int16_t>(music), 0});
    Frames out(static_cast<std::size_t>(2 * frames));
    mix_quietly(*mixer, out.data(), frames);
    return out;
}

Frames render_music_after(const SoundBank& bank, Music before, Music music, std::int64_t frames, std::int64_t lead_in) {
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, &bank, 4, true);
    apply_command(*mixer, {CommandKind::music, static_cast<std::int16_t>(before), 0});
    // Sized for the longer of the two runs, because the lead-in is mixed into the same buffer and
    // then overwritten from the front.
    Frames out(static_cast<std::size_t>(2 * std::max(frames, lead_in)));
    mix_quietly(*mixer, out.data(), lead_in);
    // Sent to the mixer while before still plays, so start_music can note where that theme goes on
    // and take its key for an interlude.
    apply_command(*mixer, {CommandKind::music, static_cast<std::int16_t>(music), 0});
    mix_quietly(*mixer, out.data(), frames);
    out.resize(static_cast<std::size_t>(2 * frames));
    return out;
}

// Bypasses the mixer, so neither its gains nor its limiter touch the samples. The length is
// rounded up to whole ticks, which also time the note and its slide, and the surplus is cut at the
// end.
Frames render_note(const VoiceSpec& voice, int note, int slide_to, std::int64_t frames) {
    Voice v;
    set_voice_spec(v, voice);
    const std::int64_t ticks = (frames + tick_frames - 1) / tick_frames;
    start_note(v, note, slide_to, static_cast<std::int32_t>(ticks));
    Frames out;
    out.reserve(static_cast<std::size_t>(2 * ticks * tick_frames));
    for (std::int64_t t = 0; t < ticks; ++t) {
        // Cleared for every tick, since render_tick adds to what the buffers hold.
        std::array<std::int32_t, tick_frames> left{}, right{};
        render_tick(v, left.data(), right.data());
        for (int i = 0; i < tick_frames; ++i) {
            out.push_back(static_cast<std::int16_t>(left[i]));
            out.push_back(static_cast<std::int16_t>(right[i]));
        }
    }
    out.resize(static_cast<std::size_t>(2 * frames));
    return out;
}
