// SPDX-License-Identifier: MIT
#include "sound/sound.h"

#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/sound_relay.h"
#include "sound/mixer.h"

namespace {

// One producer (the game) and one consumer (the mixer, on the audio thread or at each
// retrace): a ring with two counters, no lock.
constexpr std::uint32_t queue_room = 256;
// Carries the game's requests to the mixer: each becomes a SoundCommand that push puts in the
// ring, or hands to a relay if one is set, and pop feeds them to mix_frames at the start of a
// tick. The counters only grow and are reduced modulo 256 for the slot: with written at 300 and
// read at 290, ten commands wait and the next goes into slot 44. Starting loads the bank and
// readies the mixer before the platform gets it; stopping undoes this in reverse.
struct CommandQueue {
    std::array<SoundCommand, queue_room> ring{};
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> read{0};
};

// The mixer keeps raw pointers into the bank, so the bank may be replaced or freed only once the
// mixer has been reset.
struct SoundState {
    std::unique_ptr<SoundBank> bank;
    SoundMixer mixer;
    CommandQueue queue;
};
SoundState sound;
bool requests_heard = true;

void push(const SoundCommand& command) {
    if (!requests_heard) return;
    if (const SoundRelay relay = sound_relay(); relay != nullptr) {
        relay(static_cast<int>(command.kind), command.id, command.param);
        return;
    }
    const std::uint32_t w = sound.queue.written.load(std::memory_order_relaxed);
    // Unsigned subtraction keeps the fill count right when the counters wrap. The acquire pairs
    // with the release in pop, so a slot is reused only after its command was copied out.
    if (w - sound.queue.read.load(std::memory_order_acquire) >= queue_room) return;
    sound.queue.ring[w % queue_room] = command;
    // Stored after the slot is filled: the release makes the command visible to a pop that sees
    // the new count.
    sound.queue.written.store(w + 1, std::memory_order_release);
}

bool pop(SoundCommand& command) {
    const std::uint32_t r = sound.queue.read.load(std::memory_order_relaxed);
    if (r == sound.queue.written.load(std::memory_order_acquire)) return false;
    command = sound.queue.ring[r % queue_room];
    sound.queue.read.store(r + 1, std::memory_order_release);
    return true;
}

void mix_for_platform(std::int16_t* frames, int count) { mix_frames(sound.mixer, frames, count, pop); }

}  // namespace

Result<SoundBank> load_sound_bank(const std::string& file_name) {
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(file_name);
    if (!bytes) return failure("cannot read the sound data file: " + bytes.error());
    Result<SoundBank> bank = decode_sound_bank(bytes.value());
    if (!bank) return failure(file_name + ": " + bank.error());
    return bank;
}

Result<void> start_sound(int volume_level, bool music_on) {
    stop_sound();
    Result<SoundBank> loaded = load_sound_bank(sound_file_name);
    if (!loaded) return failure(loaded.error() + "; playing without sound");
    sound.bank = std::make_unique<SoundBank>(std::move(loaded).value());
    reset_mixer(sound.mixer, sound.bank.get(), volume_level, music_on);
    // Drops requests left from before the start by moving read up to written; this touches the
    // consumer's counter, so it must come before the audio runs.
    sound.queue.read.store(sound.queue.written.load());
    set_audio_mixer(mix_for_platform);
    Result<void> started = start_audio();
    // A mixer away from the game starts silent and learns the levels as its first command.
    if (started && sound_relay() != nullptr) set_sound_levels(volume_level, music_on);
    return started;
}

void stop_sound() {
    // The platform lets go of the mixer before it goes.
    stop_audio();
    set_audio_mixer(nullptr);
    // Clears the mixer's pointers into the bank before the bank is freed; with no bank it mixes
    // silence and ignores cues and music.
    reset_mixer(sound.mixer, nullptr, 0, false);
    sound.bank.reset();
}

// Gates push alone: level changes are dropped as well while off, and commands already queued still
// play.
void set_sound_requests_heard(bool heard) { requests_heard = heard; }

bool sound_requests_heard() { return requests_heard; }

void raise_cue(Cue cue, int count) {
    push({CommandKind::cue, static_cast<std::int16_t>(cue), static_cast<std::int16_t>(count)});
}

void play_music(Music music) { push({CommandKind::music, static_cast<std::int16_t>(music), 0}); }

void stop_music() { push({CommandKind::stop_music, 0, 0}); }

void set_sound_levels(int volume_level, bool music_on) {
    push({CommandKind::levels, static_cast<std::int16_t>(volume_level), static_cast<std::int16_t>(music_on ? 1 : 0)});
}

// Draws on the same mixer and queue as the platform's callback, so frames and commands taken here
// are gone for it.
void mix_sound(std::int16_t* frames, int count) { mix_for_platform(frames, count); }
