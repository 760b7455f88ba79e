// SPDX-License-Identifier: MIT
// The game's mixer as a WebAssembly module of its own, for the page's audio worklet: the
// page posts the sound data and the game's commands to it, and the worklet mixes on the
// browser's audio thread, so a busy page never starves the sound. The same sources as the
// desktop's mixer, so the same commands at the same ticks give the same frames.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/mixer.h"

namespace {

// Commands wait here until the mixer's next tick; a page hidden for long sends few.
constexpr std::uint32_t queue_room = 1024;
// The largest block the worklet asks for at once (the audio thread takes 128 frames).
constexpr int max_frames = 4096;

struct ModuleState {
    std::vector<std::uint8_t> bank_bytes;
    std::unique_ptr<SoundBank> bank;
    SoundMixer mixer;
    std::array<SoundCommand, queue_room> queue{};
    std::uint32_t written = 0, read = 0;
    // The tick each command was applied at, in order, for a page that checks its sound.
    std::array<std::uint32_t, queue_room> applied_ticks{};
    int applied_count = 0;
    std::array<std::int16_t, 2 * max_frames> out{};
};
ModuleState state;

bool pop(SoundCommand& command) {
    if (state.read == state.written) return false;
    command = state.queue[state.read++ % queue_room];
    if (state.applied_count < static_cast<int>(queue_room)) state.applied_ticks[state.applied_count++] = state.mixer.ticks;
    return true;
}

}  // namespace

extern "C" {

// Room for the sound data file's bytes, which the page copies in before tuvak_sound_start.
__attribute__((export_name("tuvak_sound_bank_room"))) std::uint8_t* tuvak_sound_bank_room(int size) {
    state.bank_bytes.assign(static_cast<std::size_t>(size < 0 ? 0 : size), 0);
    return state.bank_bytes.data();
}

// A fresh, silent mixer on the data file given; 0 when the file is bad. The first levels
// command sets the levels at once, as the game's mixer was set when it started.
__attribute__((export_name("tuvak_sound_start"))) int tuvak_sound_start() {
    Result<SoundBank> bank = decode_sound_bank(state.bank_bytes);
    if (!bank) return 0;
    state.bank = std::make_unique<SoundBank>(std::move(bank).value());
    reset_mixer(state.mixer, state.bank.get(), 0, false);
    state.mixer.levels_set = false;
    state.read = state.written;
    state.applied_count = 0;
    return 1;
}

// A command as the game raised it (kind, id and param of SoundCommand); dropped when full.
__attribute__((export_name("tuvak_sound_command"))) void tuvak_sound_command(int kind, int id, int param) {
    if (state.written - state.read >= queue_room) return;
    state.queue[state.written++ % queue_room] = {static_cast<CommandKind>(kind), static_cast<std::int16_t>(id),
                                                 static_cast<std::int16_t>(param)};
}

// The next frames, left and right interleaved, taking the waiting commands at each tick.
__attribute__((export_name("tuvak_sound_mix"))) std::int16_t* tuvak_sound_mix(int frames) {
    if (frames > max_frames) frames = max_frames;
    mix_frames(state.mixer, state.out.data(), frames, pop);
    return state.out.data();
}

__attribute__((export_name("tuvak_sound_applied_ticks"))) const std::uint32_t* tuvak_sound_applied_ticks() {
    return state.applied_ticks.data();
}

// How many commands were applied since the last call.
__attribute__((export_name("tuvak_sound_take_applied"))) int tuvak_sound_take_applied() {
    const int count = state.applied_count;
    state.applied_count = 0;
    return count;
}

}  // extern "C"
