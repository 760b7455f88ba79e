// SPDX-License-Identifier: MIT
// The high-score file: eight scrambled lines, shared by the game and the data builder.
#pragma once

#include <array>
#include <string>

#include "platform/files.h"

inline constexpr std::size_t high_score_lines = 8;
using HighScoreTable = std::array<std::string, high_score_lines>;  // names of places 1-4, then their scores

// The built-in key of the file: seven lower-case letters, one for all lines both ways.
extern const std::string high_score_key;
inline constexpr const char* high_score_file = "data/hs.DAT";

// While used: the table a recording started with, played back without the file, which is
// then neither read nor written; a save replaces the table here.
struct HighScoresInMemory {
    bool used = false;
    HighScoreTable table{};
    bool operator==(const HighScoresInMemory&) const = default;
};

// The table as the file holds it now; a missing file reads as empty lines.
Result<HighScoreTable> read_high_scores();
// The same, ending the program when the file is there but cannot be read.
HighScoreTable load_high_scores();
// Writes the eight lines; when it cannot, fails and leaves the old file whole.
Result<void> save_high_scores(const HighScoreTable& table);
// The eight lines of the file, scrambled, each ended by 13 10 (the data builder writes the
// first table with it too).
void write_high_score_lines(TextWriter& file, const HighScoreTable& table);
void scramble_text(std::string& text, const std::string& key);
void descramble_text(std::string& text, const std::string& key);
