// SPDX-License-Identifier: MIT
// Reading the builder's text sources: lines with their numbers, words, numbers in range,
// and the one error type, whose message names the file and line.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct SourcePos {
    std::string file;  // as shown in messages: "content/sprites/main.sheet"
    int line = 0;      // from 1; 0 when the message is about the whole file
};

// A malformed source: what() is "file:line: what was found, what was expected".
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail_at(const SourcePos& at, const std::string& what);
std::string describe(const SourcePos& at);  // "file:line"

struct SourceText {
    std::string name;
    std::vector<std::string> lines;  // without line ends; line k + 1 is lines[k]
    SourcePos pos(std::size_t index) const { return {name, static_cast<int>(index) + 1}; }
};
// Reads a file as lines; name is what messages call it.
SourceText read_source(const std::filesystem::path& path, const std::string& name);
SourceText source_from_string(std::string_view text, const std::string& name);

// The line without its comment (from a '#' to the end) and without outer blanks.
std::string_view strip_comment(std::string_view line);
std::string_view trim(std::string_view text);
std::vector<std::string> split_words(std::string_view text);
// A whole decimal number from lo to hi; otherwise fails naming what it should have been.
int parse_int(std::string_view word, int lo, int hi, const SourcePos& at, std::string_view what);
