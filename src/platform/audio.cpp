// SPDX-License-Identifier: MIT
#include "platform/audio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/run_state.h"
#include "platform/wav_writer.h"

namespace {

// The sound going out: the registered mixer, the device, and the WAV of what plays. The
// mixer runs under mix_lock, so the game can swap it while a device thread mixes.
struct AudioOut {
    std::mutex mix_lock;
    AudioMixer mixer = nullptr;
    bool device = false;
    WavWriter wav;
    std::atomic<bool> device_recording{false};
    std::mutex pending_lock;
    std::vector<std::int16_t> pending;  // frames a device played since the last retrace
};
AudioOut audio;

void mix_into(std::int16_t* frames, int count) {
    const std::lock_guard lock(audio.mix_lock);
    if (audio.mixer != nullptr) {
        audio.mixer(frames, count);
    } else {
        std::fill_n(frames, 2 * count, std::int16_t{0});
    }
}

// Called by the device on its own thread.
void pull_audio(std::int16_t* frames, int count) {
    mix_into(frames, count);
    if (audio.device_recording.load(std::memory_order_acquire)) {
        const std::lock_guard lock(audio.pending_lock);
        audio.pending.insert(audio.pending.end(), frames, frames + 2 * count);
    }
}

void write_device_frames() {
    std::vector<std::int16_t> played;
    {
        const std::lock_guard lock(audio.pending_lock);
        played.swap(audio.pending);
    }
    write_wav_frames(audio.wav, played.data(), played.size() / 2);
}

}  // namespace

Result<void> open_sound_file(const std::string& file) { return open_wav(audio.wav, file); }

// At each retrace: without a device the retrace's own frames are mixed now, in lockstep
// with the clock; with one, what it played since the last retrace is written.
void write_retrace_audio() {
    if (!audio.wav.open) return;
    if (audio.device) {
        write_device_frames();
        return;
    }
    std::array<std::int16_t, 2 * audio_frames_per_retrace> block;
    mix_into(block.data(), audio_frames_per_retrace);
    write_wav_frames(audio.wav, block.data(), audio_frames_per_retrace);
}

void close_audio_output() {
    if (audio.device && current_run.backend) current_run.backend->close_audio();
    audio.device = false;
    audio.device_recording.store(false);
    if (audio.wav.open) {
        write_device_frames();
        finish_wav(audio.wav);
    }
    audio.wav.frames = 0;
    audio.wav.frame_limit = max_wav_frames;
    audio.pending.clear();
}

void set_wav_frame_limit(std::uint32_t frames) { audio.wav.frame_limit = std::min(frames, max_wav_frames); }

void set_audio_mixer(AudioMixer mixer) {
    const std::lock_guard lock(audio.mix_lock);
    audio.mixer = mixer;
}

Result<void> start_audio() {
    if (audio.device) return {};
    const Result<bool> opened = backend().open_audio(pull_audio);
    if (!opened) return failure(opened.error());
    audio.device = opened.value();
    if (audio.device) audio.device_recording.store(audio.wav.open, std::memory_order_release);
    return {};
}

void stop_audio() {
    if (!audio.device) return;
    backend().close_audio();
    audio.device = false;
    audio.device_recording.store(false);
    if (audio.wav.open) write_device_frames();
}
