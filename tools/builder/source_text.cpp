// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "source_text.h"

#include <charconv>
#include <fstream>
#include <sstream>

// Turns text into numbered lines and pulls words and bounded integers out of them, reporting
// malformed input by throwing SourceError. A file becomes a SourceText; a caller then strips a
// line, splits it and parses its words, passing along the SourcePos that a failure message names.
// Nothing is kept between calls, and the string_view results point into the caller's text.
void fail_at(const SourcePos& at, const std::string& what) {
    throw SourceError(describe(at) + ": " + what);
}

std::string describe(const SourcePos& at) {
    return at.line > 0 ? at.file + ":" + std::to_string(at.line) : at.file;
}

SourceText source_from_string(std::string_view text, const std::string& name) {
    SourceText source{name, {}};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        source.lines.emplace_back(line);
        // A final newline ends the last line instead of starting an empty one: "a\n\nb\n" gives
        // "a", "" and "b". Without it, end is the text size, so start passes the size and the loop
        // stops.
        start = end + 1;
    }
    return source;
}

SourceText read_source(const std::filesystem::path& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_at({name, 0}, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return source_from_string(text.str(), name);
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string_view strip_comment(std::string_view line) {
    const auto hash = line.find('#');
    return trim(hash == std::string_view::npos ? line : line.substr(0, hash));
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

int parse_int(std::string_view word, int lo, int hi, const SourcePos& at, std::string_view what) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what rejects
    // "12x". An empty word or an overflowing number sets error.
    if (error != std::errc{} || end != word.data() + word.size() || value < lo || value > hi) {
        fail_at(at, "found '" + std::string(word) + "', expected " + std::string(what) + " from " +
                        std::to_string(lo) + " to " + std::to_string(hi));
    }
    return value;
}
