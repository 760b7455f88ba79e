// SPDX-License-Identifier: MIT
#include "high_score_source.h"

#include <limits>
#include <string>

#include "assets/high_score_file.h"
#include "platform/files.h"

// Turns the source lines into a filled table, then lets write_high_score_lines() encode it into
// the returned bytes. Checks run line by line, and the count is checked at the end, so the table
// is complete before encoding. The limit in previous starts at the largest int so the first score
// passes, and equal scores are allowed.
std::vector<std::uint8_t> high_score_file_bytes(const SourceText& source) {
    constexpr int places = 4;
    HighScoreTable table;
    int count = 0;
    int previous = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const SourcePos at = source.pos(i);
        const std::vector<std::string> words = split_words(strip_comment(source.lines[i]));
        if (words.empty()) continue;
        if (words.size() < 2) fail_at(at, "found '" + words[0] + "', expected 'NAME SCORE'");
        if (count == places) fail_at(at, "found a fifth place, expected four");
        const int score = parse_int(words.back(), 0, std::numeric_limits<int>::max(), at, "a score");
        if (score > previous) fail_at(at, "found " + words.back() + " below a lower score, expected best first");
        previous = score;
        std::string name = words[0];
        // The last word is the score and the rest is the name: 'ANN B 500' gives 'ANN B'.
        for (std::size_t w = 1; w + 1 < words.size(); ++w) name += " " + words[w];
        for (const char c : name) {
            // Masking shows a negative char as its byte value from 128 to 255.
            if (c < 32 || c > 126) fail_at(at, "found a character of code " + std::to_string(int(c) & 255) +
                                                   " in the name, expected printable ASCII");
        }
        table[static_cast<std::size_t>(count)] = name;
        // Names fill slots 0 to 3 and scores, as text, slots 4 to 7; second place uses 1 and 5.
        table[static_cast<std::size_t>(count + places)] = std::to_string(score);
        ++count;
    }
    if (count != places) fail_at({source.name, 0}, "holds " + std::to_string(count) + " places, expected 4");
    TextWriter file;
    write_high_score_lines(file, table);
    return {file.bytes.begin(), file.bytes.end()};
}
