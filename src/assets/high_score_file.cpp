// SPDX-License-Identifier: MIT
#include "assets/high_score_file.h"

#include <cstddef>

#include "assets/settings.h"
#include "platform/platform.h"

const std::string high_score_key = "vakturn";

namespace {

// A line stored as a quoted empty field reads back as the empty field it was; written bare,
// the reader would skip the empty line and shift every following line up by one.
constexpr const char* empty_line_form = "\"\"";

}  // namespace

void scramble_text(std::string& text, const std::string& key) {
    if (key.empty()) return;
    std::size_t k = 0;
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) + static_cast<unsigned char>(key[k]));
        k = (k + 1) % key.size();
    }
}

void descramble_text(std::string& text, const std::string& key) {
    if (key.empty()) return;
    std::size_t k = 0;
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) - static_cast<unsigned char>(key[k]));
        k = (k + 1) % key.size();
    }
}

HighScoreTable load_high_scores() {
    HighScoreTable table;
    TextReader file = open_text_read(base_path + high_score_file);
    for (std::string& line : table) {
        line = read_text_field(file);
        descramble_text(line, high_score_key);
    }
    return table;
}

void write_high_score_lines(TextWriter& file, const HighScoreTable& table) {
    for (std::string line : table) {
        scramble_text(line, high_score_key);
        write_text_line(file, line.empty() ? empty_line_form : line);
    }
}

Result<void> save_high_scores(const HighScoreTable& table) {
    TextWriter file = open_text_write(base_path + high_score_file);
    write_high_score_lines(file, table);
    return close_text_write(file);
}
