// SPDX-License-Identifier: MIT
// Verification: a run re-played by the game's own headless program in a child process, its
// result read from the replay alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "storage.h"

struct VerifierOptions {
    std::string game_folder;  // a read-only copy of the game and its data (see copy_game_read_only)
    std::string work_folder;  // each replay gets a folder of its own below it, removed after
    std::int64_t frame_cap = std::int64_t{60} * 60 * 60 * 3;  // three hours of play
    int cpu_seconds = 60;
    std::int64_t memory_bytes = std::int64_t{512} << 20;
    std::int64_t file_bytes = std::int64_t{1} << 20;
};

// Copies the game folder (the program and its data) to target, every file and folder then
// read-only, so a replay can change nothing the next one reads.
Result<void> copy_game_read_only(const std::string& game_folder, const std::string& target);
// Removes such a copy (when the server stops).
void remove_game_copy(const std::string& target);

// The verdict of one run: the replay's name, score and stage, or why the run is refused.
Verdict verify_run(const VerifierOptions& options, const std::string& run);

// The result a replay printed ("entry stage=S score=N name=WORD", the last one counts).
struct ReplayEntry {
    bool found = false;
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
};
ReplayEntry last_entry(const std::string& output);
// A name the game's grid can make: its characters, at most eight, or the game's UNKNOWN.
bool is_game_name(const std::string& name);
