// SPDX-License-Identifier: MIT
// Verification: a run re-played by the game's own headless program in a child process, its
// result, category and play read from the replay alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/run_head.h"
#include "storage.h"

struct VerifierOptions {
    std::string game_folder;  // a read-only copy of the game and its data (see copy_game_read_only)
    std::string work_folder;  // each replay gets a folder of its own below it, removed after
    std::int64_t frame_cap = std::int64_t{60} * 60 * 60 * 3;  // three hours of one game
    int cpu_seconds = 60;
    std::int64_t memory_bytes = std::int64_t{512} << 20;
    std::int64_t file_bytes = std::int64_t{1} << 20;
};

// Copies the game folder (the program and its data) to target, every file and folder then
// read-only, so a replay can change nothing the next one reads.
Result<void> copy_game_read_only(const std::string& game_folder, const std::string& target);
// Removes such a copy (when the server stops).
void remove_game_copy(const std::string& target);

// The verdict of one run: the replay's name, score, stage and category, or why the replay
// refuses it. A failure is the server's own (a write, a missing copy, a busy machine): the
// run is no worse for it and is tried again.
Result<Verdict> verify_run(const VerifierOptions& options, const std::string& run);

// What a run is, whatever its spelling: the SHA-256 of its canonical form (the head and the
// keys as the game reads them, without comments, claims, SHOT lines or repeated lines), or of
// its bytes when it does not parse. Cosmetic variants of one run have one digest.
std::string run_digest(const std::string& run);
// The play of a replayed game, told three ways, each the SHA-256 of the version, the data, the
// start stage and settings, and: the keys from the game's start to the end of its play counted
// from that start; the same keys at their retraces; the course the replay saw the game take.
// Two runs of one game share them whatever names they enter; a run that moved its game's
// start or its keys to look new still shares one.
std::vector<std::string> play_identities(const KeyScript& script, const RunHead& head, const PlayedGame& game);
// The table a game belongs to: "main" for a game from stage 1 at NORMAL speed and TIMING 0,
// else its differences, such as "stage6", "slow" or "stage2-slow-timing1".
std::string category_of(const PlayedGame& game);

// The result a replay printed (its game line, then "entry stage=S score=N name=WORD"; the
// last one counts).
struct ReplayEntry {
    bool found = false;
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
    bool has_game = false;
    PlayedGame game;
};
ReplayEntry last_entry(const std::string& output);
// The letters of the game's name grid, from its data/alphabet.DAT.
Result<std::vector<std::string>> read_name_alphabet(const std::string& game_folder);
// A name the game's grid can make: its letters, at most eight, or the game's UNKNOWN.
bool is_game_name(const std::string& name, const std::vector<std::string>& alphabet);
// A SHA-256 of the bytes, as 64 hex digits.
std::string sha256_hex(const std::string& bytes);
