// SPDX-License-Identifier: MIT
#include <array>
#include <cctype>
#include <vector>

#include "platform/input.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

namespace {

// Turns the text of a key script into head lines and frame events, and writes frames and words
// back in the same format. parse_key_script takes one line at a time, splits it into words and
// files it under head or events; the first bad line ends the parse with a failure giving file and
// line number. A KeySet has bit i for script_keys[i], so names, scan codes and output all hang on
// the order of that table. Arbitrary text passes through as a single word by way of
// format_script_word and parse_script_word.
std::vector<std::string_view> split_words(std::string_view line) {
    // The words are views into the caller's line and hold no text of their own, so that text must
    // outlive them.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Trailing blanks leave i at the end with nothing after start; the test keeps an empty
        // word out.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}


// The bit of a key name, or 0 for a name no key has.
KeySet bit_of_name(std::string_view name) {
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (same_ignoring_case(name, script_keys[i].name)) return static_cast<KeySet>(1u << i);
    }
    return 0;
}

// Up to fifteen digits: days of retraces, far from any overflow.
bool parse_frame(std::string_view word, std::int64_t& frame) {
    const std::optional<std::int64_t> number = parse_integer(word, 0, 999'999'999'999'999);
    if (number) frame = *number;
    return number.has_value();
}

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// The text of a word format_script_word wrote, or a failure saying what is wrong in it.

}  // namespace

Result<std::string> parse_script_word(std::string_view word) {
    // A lone % stands for the empty text, which would otherwise leave no word on the line to find.
    if (word == "%") return std::string{};
    std::string text;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        // A digit past the end of the word counts as -1, so a cut escape such as "a%2" fails
        // instead of reading beyond it.
        const int high = i + 1 < word.size() ? hex_value(word[i + 1]) : -1;
        const int low = i + 2 < word.size() ? hex_value(word[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return failure("found '" + std::string(word) + "', expected % and two hex digits for each escaped byte");
        }
        // "%2F" gives 2 * 16 + 15 = 47, the byte '/'.
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

KeySet key_bit(int code) {
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (script_keys[i].code == code) return static_cast<KeySet>(1u << i);
    }
    // A code outside the table gets no bit, so key_down reports it as not held and marks nothing
    // as read.
    return 0;
}

Result<KeyScript> parse_key_script(std::string_view text, const std::string& file_name) {
    KeyScript script;
    script.file_name = file_name;
    std::int64_t line_number = 0;
    std::int64_t last_frame = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end is still parsed; start then lands past the end and stops
        // the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        // The cut comes before the words are split, so a # inside a word must be written as %23.
        // Without a # the whole line stays.
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) continue;

        const auto fail = [&](const std::string& what) {
            return failure(file_name + ":" + std::to_string(line_number) + ": " + what);
        };
        // A line that starts with a word belongs to the head, before the first frame; what
        // its words mean is the game's business.
        if (std::isalpha(static_cast<unsigned char>(words[0][0])) != 0) {
            if (!script.events.empty()) return fail("found '" + std::string(words[0]) + "', expected a frame number");
            script.head.push_back(ScriptHeadLine{line_number, std::vector<std::string>(words.begin(), words.end())});
            continue;
        }

        ScriptEvent event;
        if (!parse_frame(words[0], event.frame)) {
            return fail("found '" + std::string(words[0]) + "', expected a frame number");
        }
        if (!script.events.empty() && script.events.back().end) {
            return fail("found frame " + std::to_string(event.frame) + " after END, expected END to be the last line");
        }
        // Equal frames pass, so several events may share one: 10, 10, 12 is accepted, 10, 9 is
        // not.
        if (event.frame < last_frame) {
            return fail("found frame " + std::to_string(event.frame) + " after frame " +
                        std::to_string(last_frame) + ", expected frames that do not decrease");
        }
        if (words.size() > 2) {
            return fail("found '" + std::string(words[2]) + "', expected the end of the line");
        }
        if (words.size() == 2 && same_ignoring_case(words[1], "SHOT")) {
            event.shot = true;
        } else if (words.size() == 2 && same_ignoring_case(words[1], "END")) {
            event.end = true;
        } else if (words.size() == 2) {
            // "UP+LEFT" is taken apart in two rounds: UP sets its bit and is removed with the
            // plus, then LEFT has no plus after it and ends the loop.
            std::string_view names = words[1];
            while (true) {
                const std::size_t plus = names.find('+');
                const std::string_view name = names.substr(0, plus);
                const KeySet bit = bit_of_name(name);
                if (bit == 0) {
                    return fail("found '" + std::string(name) +
                                "', expected a key name (ESC ENTER SPACE UP DOWN LEFT RIGHT Y N S), SHOT or END");
                }
                event.keys |= bit;
                if (plus == std::string_view::npos) break;
                names.remove_prefix(plus + 1);
            }
        }
        last_frame = event.frame;
        script.events.push_back(event);
    }
    // Blank and comment lines are included, as the number was raised before they were skipped.
    script.line_count = line_number;
    return script;
}

std::string format_script_line(std::int64_t frame, KeySet keys) {
    std::string line = std::to_string(frame);
    // A space parts the frame from the first key and a plus each later one; with no keys the line
    // is the bare frame number. Names come out in table order, whatever order a script listed them
    // in.
    char separator = ' ';
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (keys & (1u << i)) {
            line += separator;
            line += script_keys[i].name;
            separator = '+';
        }
    }
    return line;
}

std::string format_script_word(std::string_view text) {
    if (text.empty()) return "%";
    std::string word;
    for (const char c : text) {
        // Unsigned, so that a byte from 0x80 up fails the range test as a large value and its
        // shift below gives an index of 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        // Blanks would split the word, # would cut the line and % would read as an escape: "a b#"
        // becomes "a%20b%23".
        if (byte > ' ' && byte < 0x7F && c != '%' && c != '#') {
            word += c;
        } else {
            word += '%';
            word += hex_digits[byte >> 4];
            word += hex_digits[byte & 0xF];
        }
    }
    return word;
}
