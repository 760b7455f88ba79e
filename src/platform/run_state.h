// SPDX-License-Identifier: MIT
// The run as the platform's sources share it: the back end, the virtual clock, the keys, the
// script and the recording. Only platform sources include this; reset_platform starts it anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/output_file.h"
#include "platform/runtime.h"

struct Run {
    std::unique_ptr<Backend> backend;
    // The virtual clock: every run, on either back end, replays from its keys alone.
    std::int64_t retraces = 0;
    std::int64_t slept_ms = 0;
    KeySet held = 0;
    bool scripted = false;
    KeyScript script;
    std::size_t next_event = 0;
    bool end_due = false;  // the script's END was reached
    std::int64_t frame_limit = 0;
    OutputFile record;
    std::string record_file;
    std::size_t recorded_bytes = 0;
    KeySet recorded = 0;
    std::string warning;
    std::function<void()> hook;
    std::function<void(std::int64_t, KeySet)> key_listener;
    KeySet heard = 0;
    bool pause_when_away = false;
    KeySet read = 0;  // the keys the game read since the last retrace
    Run() = default;
    Run(Run&&) = default;
    Run& operator=(Run&&) = default;
    ~Run();
};
extern Run current_run;

// The run's back end, a headless one when none was chosen.
Backend& backend();
// The script's events due by the current retrace: keys held, shots written, END noted.
void apply_due_events();
// Ends a headless run whose keys ran out a minute of game time ago (see run_warning).
void end_if_keys_ran_out();

// --- The key recording (recording.cpp).
// Opens the recording with its head; a recording that cannot be written is given up.
Result<void> open_recording(const std::string& file, const std::string& head);
// Writes a line when the held keys changed since the last one.
void record_keys();
// Ends the recording with its END line and keeps it.
void finish_recording();
void drop_recording();

// --- The sound going out (audio.cpp).
Result<void> open_sound_file(const std::string& file);
// Once per retrace: the retrace's sound goes to the WAV.
void write_retrace_audio();
// The device closed and the WAV completed.
void close_audio_output();
