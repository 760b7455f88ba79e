// SPDX-License-Identifier: MIT
#include "assets/high_score_file.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/files.h"
#include "platform/program.h"

const std::string high_score_key = "vakturn";

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// How a scrambled line is stored so the field reader gives it back whole. Bare as a rule; a
// line the reader would cut or skip (empty, holding a comma, starting with a blank or a quote)
// goes in quotes, which keep commas and blanks, so a save never shifts the later lines.
std::string stored_form(const std::string& line) {
    const bool bare = !line.empty() && !is_blank(line.front()) && line.front() != '"' &&
                      line.find(',') == std::string::npos;
    return bare ? line : "\"" + line + "\"";
}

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

Result<HighScoreTable> read_high_scores() {
    if (high_scores_in_memory.used) return high_scores_in_memory.table;
    Result<std::vector<std::uint8_t>> bytes = read_file_bytes(base_path + high_score_file, IfMissing::read_empty);
    if (!bytes) return bytes.failed();
    HighScoreTable table;
    TextReader file{std::move(bytes).value(), 0};
    for (std::string& line : table) {
        line = read_text_field(file);
        descramble_text(line, high_score_key);
    }
    return table;
}

HighScoreTable load_high_scores() {
    Result<HighScoreTable> table = read_high_scores();
    if (!table) end_program_failed(table.error());
    return std::move(table).value();
}

void write_high_score_lines(TextWriter& file, const HighScoreTable& table) {
    for (std::string line : table) {
        scramble_text(line, high_score_key);
        write_text_line(file, stored_form(line));
    }
}

Result<void> save_high_scores(const HighScoreTable& table) {
    if (high_scores_in_memory.used) {
        high_scores_in_memory.table = table;
        return {};
    }
    TextWriter file = open_text_write(base_path + high_score_file);
    write_high_score_lines(file, table);
    return close_text_write(file);
}
