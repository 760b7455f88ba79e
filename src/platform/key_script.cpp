// SPDX-License-Identifier: MIT
#include <array>
#include <cctype>
#include <vector>

#include "platform/input.h"
#include "platform/numbers.h"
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
Result<std::string> parse_script_word(std::string_view word) {
    if (word == "%") return std::string{};
    std::string text;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        const int high = i + 1 < word.size() ? hex_value(word[i + 1]) : -1;
        const int low = i + 2 < word.size() ? hex_value(word[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return failure("found '" + std::string(word) + "', expected % and two hex digits for each escaped byte");
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

// One of the head lines a run adds: VERSION, DATA or TIMING, each once.
Result<void> read_run_head_line(std::string_view key, std::string_view value, RunHead& session) {
    const auto twice = [&] { return failure("found a second " + std::string(key) + " line, expected one"); };
    if (same_ignoring_case(key, "TIMING")) {
        if (session.timing >= 0) return twice();
        if (value != "0" && value != "1") return failure("found '" + std::string(value) + "', expected TIMING 0 or 1");
        session.timing = value == "1" ? 1 : 0;
        return {};
    }
    std::string& field = same_ignoring_case(key, "VERSION") ? session.version : session.data_digest;
    if (!field.empty()) return twice();
    if (value.size() > 64) return failure("found a " + std::string(key) + " of " + std::to_string(value.size()) +
                                          " characters, expected at most 64");
    field = std::string(value);
    return {};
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
    std::array<bool, 4> places_named{};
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
        if (same_ignoring_case(words[0], "VERSION") || same_ignoring_case(words[0], "DATA") ||
            same_ignoring_case(words[0], "TIMING")) {
            if (!script.events.empty()) {
                return fail("found '" + std::string(words[0]) + "' after frame lines, expected the head first");
            }
            if (words.size() != 2) {
                return fail("found " + std::to_string(words.size() - 1) + " words after '" + std::string(words[0]) +
                            "', expected one");
            }
            const Result<void> named = read_run_head_line(words[0], words[1], script.run);
            if (!named) return fail(named.error());
            continue;
        }
        const bool is_stage = same_ignoring_case(words[0], "STAGE");
        const bool is_place = same_ignoring_case(words[0], "PLACE");
        if (is_stage || is_place) {
            // The head says what the keys start from, so it comes before them.
            if (!script.events.empty()) {
                return fail("found '" + std::string(words[0]) + "' after frame lines, expected the head (STAGE, PLACE) first");
            }
            const std::size_t expected_words = is_stage ? 2 : 4;
            if (words.size() < expected_words) {
                return fail(is_stage ? "found the end of the line, expected STAGE and a stage number"
                                     : "found the end of the line, expected PLACE, a place number, a name and a score");
            }
            if (words.size() > expected_words) {
                return fail("found '" + std::string(words[expected_words]) + "', expected the end of the line");
            }
            std::int64_t number = 0;
            if (is_stage) {
                if (!parse_frame(words[1], number) || number < 1 || number > 6) {
                    return fail("found '" + std::string(words[1]) + "', expected a stage number from 1 to 6");
                }
                if (script.session.stage != 0) return fail("found a second STAGE line, expected one");
                script.session.stage = static_cast<std::int32_t>(number);
                continue;
            }
            if (!parse_frame(words[1], number) || number < 1 || number > 4) {
                return fail("found '" + std::string(words[1]) + "', expected a place number from 1 to 4");
            }
            const std::size_t place = static_cast<std::size_t>(number - 1);
            if (places_named[place]) return fail("found a second PLACE " + std::to_string(number) + ", expected one");
            places_named[place] = true;
            // Names first, then scores, as the table file holds them.
            for (const std::size_t field : {std::size_t{0}, std::size_t{1}}) {
                const Result<std::string> word = parse_script_word(words[2 + field]);
                if (!word) return fail(word.error());
                if (word.value().size() > max_table_entry_bytes) {
                    return fail("found a " + std::string(field == 0 ? "name" : "score") + " of " +
                                std::to_string(word.value().size()) + " bytes, expected at most " +
                                std::to_string(max_table_entry_bytes));
                }
                script.session.table[place + 4 * field] = word.value();
            }
            script.session.has_table = true;
            continue;
        }

        ScriptEvent event;
        if (!parse_frame(words[0], event.frame)) {
            return fail("found '" + std::string(words[0]) + "', expected a frame number");
        }
        if (!script.events.empty() && script.events.back().end) {
            return fail("found frame " + std::to_string(event.frame) + " after END, expected END to be the last line");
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
        } else if (words.size() == 2 && same_ignoring_case(words[1], "END")) {
            event.end = true;
        } else if (words.size() == 2) {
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
    const std::string at_end = file_name + ":" + std::to_string(line_number) + ": ";
    if (script.session.has_table) {
        for (std::size_t place = 0; place < places_named.size(); ++place) {
            if (!places_named[place]) {
                return failure(at_end + "found no PLACE " + std::to_string(place + 1) +
                               ", expected a table of places 1 to 4");
            }
        }
        // Without its END a recording was cut short; one line "FRAME END" makes it whole.
        if (script.events.empty() || !script.events.back().end) {
            return failure(at_end + "found the end of the file, expected a recording to end with a line FRAME END");
        }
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

std::string format_script_word(std::string_view text) {
    if (text.empty()) return "%";
    std::string word;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

std::string format_run_head(const RunHead& head) {
    std::string lines;
    if (!head.version.empty()) lines += "VERSION " + format_script_word(head.version) + "\n";
    if (!head.data_digest.empty()) lines += "DATA " + format_script_word(head.data_digest) + "\n";
    if (head.timing >= 0) lines += "TIMING " + std::to_string(head.timing) + "\n";
    return lines;
}

std::string format_session_start(const SessionStart& session) {
    std::string lines;
    if (session.stage != 0) lines += "STAGE " + std::to_string(session.stage) + "\n";
    if (!session.has_table) return lines;
    for (std::size_t place = 0; place < 4; ++place) {
        lines += "PLACE " + std::to_string(place + 1) + " " + format_script_word(session.table[place]) + " " +
                 format_script_word(session.table[place + 4]) + "\n";
    }
    return lines;
}
