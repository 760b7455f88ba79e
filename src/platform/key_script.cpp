// SPDX-License-Identifier: MIT
#include <cctype>
#include <vector>

#include "platform/runtime.h"

namespace {

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The bit of a key name, or 0 for a name no key has.
KeySet bit_of_name(std::string_view name) {
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (same_ignoring_case(name, script_keys[i].name)) return static_cast<KeySet>(1u << i);
    }
    return 0;
}

bool parse_frame(std::string_view word, std::int64_t& frame) {
    if (word.empty() || word.size() > 15) return false;
    frame = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        frame = frame * 10 + (c - '0');
    }
    return true;
}

}  // namespace

KeySet key_bit(int code) {
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (script_keys[i].code == code) return static_cast<KeySet>(1u << i);
    }
    return 0;
}

Result<KeyScript> parse_key_script(std::string_view text, const std::string& file_name) {
    KeyScript script;
    std::int64_t line_number = 0;
    std::int64_t last_frame = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) continue;

        const auto fail = [&](const std::string& what) {
            return failure(file_name + ":" + std::to_string(line_number) + ": " + what);
        };
        ScriptEvent event;
        if (!parse_frame(words[0], event.frame)) {
            return fail("found '" + std::string(words[0]) + "', expected a frame number");
        }
        if (event.frame < last_frame) {
            return fail("found frame " + std::to_string(event.frame) + " after frame " +
                        std::to_string(last_frame) + ", expected frames that do not decrease");
        }
        if (words.size() > 2) {
            return fail("found '" + std::string(words[2]) + "', expected the end of the line");
        }
        if (words.size() == 2 && same_ignoring_case(words[1], "SHOT")) {
            event.shot = true;
        } else if (words.size() == 2) {
            std::string_view names = words[1];
            while (true) {
                const std::size_t plus = names.find('+');
                const std::string_view name = names.substr(0, plus);
                const KeySet bit = bit_of_name(name);
                if (bit == 0) {
                    return fail("found '" + std::string(name) +
                                "', expected a key name (ESC ENTER SPACE UP DOWN LEFT RIGHT Y N S) or SHOT");
                }
                event.keys |= bit;
                if (plus == std::string_view::npos) break;
                names.remove_prefix(plus + 1);
            }
        }
        last_frame = event.frame;
        script.events.push_back(event);
    }
    return script;
}

std::string format_script_line(std::int64_t frame, KeySet keys) {
    std::string line = std::to_string(frame);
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
