// SPDX-License-Identifier: MIT
#include "shell/run_head.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/numbers.h"

namespace {

// One of the head lines a run adds: VERSION, DATA or TIMING, each once.
Result<void> read_run_head_line(std::string_view key, std::string_view value, RunHead& head) {
    const auto twice = [&] { return failure("found a second " + std::string(key) + " line, expected one"); };
    if (same_ignoring_case(key, "TIMING")) {
        if (head.timing >= 0) return twice();
        if (value != "0" && value != "1") return failure("found '" + std::string(value) + "', expected TIMING 0 or 1");
        head.timing = value == "1" ? 1 : 0;
        return {};
    }
    std::string& field = same_ignoring_case(key, "VERSION") ? head.version : head.data_digest;
    if (!field.empty()) return twice();
    if (value.size() > 64) return failure("found a " + std::string(key) + " of " + std::to_string(value.size()) +
                                          " characters, expected at most 64");
    field = std::string(value);
    return {};
}

// STAGE N or PLACE N NAME SCORE.
Result<void> read_session_line(const std::vector<std::string>& words, SessionStart& session,
                               std::array<bool, 4>& places_named) {
    const bool is_stage = same_ignoring_case(words[0], "STAGE");
    const std::size_t expected_words = is_stage ? 2 : 4;
    if (words.size() < expected_words) {
        return failure(is_stage ? "found the end of the line, expected STAGE and a stage number"
                                : "found the end of the line, expected PLACE, a place number, a name and a score");
    }
    if (words.size() > expected_words) return failure("found '" + words[expected_words] + "', expected the end of the line");
    if (is_stage) {
        const std::optional<std::int64_t> stage = parse_integer(words[1], 1, 6);
        if (!stage) return failure("found '" + words[1] + "', expected a stage number from 1 to 6");
        if (session.stage != 0) return failure("found a second STAGE line, expected one");
        session.stage = static_cast<std::int32_t>(*stage);
        return {};
    }
    const std::optional<std::int64_t> number = parse_integer(words[1], 1, 4);
    if (!number) return failure("found '" + words[1] + "', expected a place number from 1 to 4");
    const std::size_t place = static_cast<std::size_t>(*number - 1);
    if (places_named[place]) return failure("found a second PLACE " + std::to_string(*number) + ", expected one");
    places_named[place] = true;
    // Names first, then scores, as the table file holds them.
    for (const std::size_t field : {std::size_t{0}, std::size_t{1}}) {
        const Result<std::string> word = parse_script_word(words[2 + field]);
        if (!word) return failure(word.error());
        if (word.value().size() > max_table_entry_bytes) {
            return failure("found a " + std::string(field == 0 ? "name" : "score") + " of " +
                           std::to_string(word.value().size()) + " bytes, expected at most " +
                           std::to_string(max_table_entry_bytes));
        }
        session.table[place + 4 * field] = word.value();
    }
    session.has_table = true;
    return {};
}

}  // namespace

Result<RecordingHead> read_recording_head(const KeyScript& script) {
    RecordingHead head;
    std::array<bool, 4> places_named{};
    for (const ScriptHeadLine& line : script.head) {
        const std::vector<std::string>& words = line.words;
        const std::string& key = words[0];
        Result<void> read;
        if (same_ignoring_case(key, "VERSION") || same_ignoring_case(key, "DATA") || same_ignoring_case(key, "TIMING")) {
            read = words.size() != 2 ? failure("found " + std::to_string(words.size() - 1) + " words after '" + key +
                                               "', expected one")
                                     : read_run_head_line(key, words[1], head.run);
        } else if (same_ignoring_case(key, "STAGE") || same_ignoring_case(key, "PLACE")) {
            read = read_session_line(words, head.session, places_named);
        } else {
            read = failure("found '" + key + "', expected a frame number or a head line (STAGE, PLACE, VERSION, DATA, "
                                             "TIMING)");
        }
        if (!read) return failure(script.file_name + ":" + std::to_string(line.line) + ": " + read.error());
    }
    if (!head.session.has_table) return head;
    const std::string at_end = script.file_name + ":" + std::to_string(script.line_count) + ": ";
    for (std::size_t place = 0; place < places_named.size(); ++place) {
        if (!places_named[place]) {
            return failure(at_end + "found no PLACE " + std::to_string(place + 1) + ", expected a table of places 1 to 4");
        }
    }
    // Without its END a recording was cut short; one line "FRAME END" makes it whole.
    if (script.events.empty() || !script.events.back().end) {
        return failure(at_end + "found the end of the file, expected a recording to end with a line FRAME END");
    }
    return head;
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
