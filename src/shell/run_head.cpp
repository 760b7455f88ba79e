// SPDX-License-Identifier: MIT
#include "shell/run_head.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/numbers.h"

namespace {

// One of the head lines a run adds: VERSION, DATA or TIMING, each once.
Result<void> read_run_head_line(std::string_view key, std::string_view value, RunHead& head) {
    // Built as a lambda so that the numeric and the text branch share one message; it quotes the
    // key in the spelling the script used.
    const auto twice = [&] { return failure("found a second " + std::string(key) + " line, expected one"); };
    if (same_ignoring_case(key, "TIMING")) {
        // Timing starts at -1, so 0 counts as named: a TIMING 0 followed by a TIMING 1 fails here
        // instead of overriding the first.
        if (head.timing >= 0) return twice();
        if (value != "0" && value != "1") return failure("found '" + std::string(value) + "', expected TIMING 0 or 1");
        head.timing = value == "1" ? 1 : 0;
        return {};
    }
    // The caller lets through only VERSION, DATA and TIMING, and TIMING has returned by now, so
    // whatever is not VERSION is DATA. A new key needs its own branch, or it would land in
    // data_digest.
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
    // Both counts include the keyword itself. The two size tests below must come before any use of
    // words[1] to words[3], and words[expected_words] is then the first word too many: "STAGE 3 4"
    // reports '4'.
    const std::size_t expected_words = is_stage ? 2 : 4;
    if (words.size() < expected_words) {
        return failure(is_stage ? "found the end of the line, expected STAGE and a stage number"
                                : "found the end of the line, expected PLACE, a place number, a name and a score");
    }
    if (words.size() > expected_words) return failure("found '" + words[expected_words] + "', expected the end of the line");
    if (is_stage) {
        // The lower bound 1 keeps 0 free as SessionStart's mark for a stage not named, which the
        // duplicate test below relies on.
        const std::optional<std::int64_t> stage = parse_integer(words[1], 1, 6);
        if (!stage) return failure("found '" + words[1] + "', expected a stage number from 1 to 6");
        if (session.stage != 0) return failure("found a second STAGE line, expected one");
        session.stage = static_cast<std::int32_t>(*stage);
        return {};
    }
    const std::optional<std::int64_t> number = parse_integer(words[1], 1, 4);
    if (!number) return failure("found '" + words[1] + "', expected a place number from 1 to 4");
    // Places count from 1 in the script and from 0 in the table, so PLACE 4 becomes index 3, the
    // last one places_named holds.
    const std::size_t place = static_cast<std::size_t>(*number - 1);
    if (places_named[place]) return failure("found a second PLACE " + std::to_string(*number) + ", expected one");
    places_named[place] = true;
    // Names first, then scores, as the table file holds them.
    for (const std::size_t field : {std::size_t{0}, std::size_t{1}}) {
        // The word is unescaped first, so the size limit below counts the bytes of the entry
        // itself and not its escaped spelling in the script.
        const Result<std::string> word = parse_script_word(words[2 + field]);
        if (!word) return failure(word.error());
        if (word.value().size() > max_table_entry_bytes) {
            return failure("found a " + std::string(field == 0 ? "name" : "score") + " of " +
                           std::to_string(word.value().size()) + " bytes, expected at most " +
                           std::to_string(max_table_entry_bytes));
        }
        // The table holds four names and then four scores. For PLACE 2, place is 1: the name goes
        // to entry 1 and the score to entry 1 + 4 = 5.
        session.table[place + 4 * field] = word.value();
    }
    // Set by the first PLACE line, so it does not mean the table is complete; read_recording_head
    // checks for all four places once every line is read.
    session.has_table = true;
    return {};
}

// GAME FRAME SLEPT RANDOM SPEED DETAIL SCROLL PALETTE.
Result<void> read_game_line(const std::vector<std::string>& words, GameStart& game) {
    if (game.named) return failure("found a second GAME line, expected one");
    if (words.size() != 8) {
        return failure("found " + std::to_string(words.size() - 1) +
                       " words after GAME, expected 7: frame, milliseconds slept, generator, speed, detail, scroll, "
                       "palette");
    }
    // The numeric words of a GAME line in script order, with inclusive bounds. The text completes
    // the "expected ..." message, and the bounds make the narrowing casts at the end of this
    // function lossless.
    struct Field {
        const char* what;
        std::int64_t low;
        std::int64_t high;
    };
    // A day of retraces is far more than any session runs before a game.
    constexpr std::array<Field, 6> fields{{{"a frame", 0, std::int64_t{1} << 40},
                                           {"milliseconds slept", 0, std::int64_t{1} << 50},
                                           {"a generator state", 0, 0xFFFFFFFF},
                                           {"a game speed 1 or 2", 1, 2},
                                           {"a detail level 0 or 1", 0, 1},
                                           {"a scroll mode 0 or 1", 0, 1}}};
    std::array<std::int64_t, 6> values{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<std::int64_t> value = parse_integer(words[i + 1], fields[i].low, fields[i].high);
        if (!value) return failure("found '" + words[i + 1] + "', expected " + fields[i].what + " after GAME");
        values[i] = *value;
    }
    const Result<std::string> palette = parse_script_word(words[7]);
    if (!palette) return failure(palette.error());
    // The options menu offers palette files beside the program, named like NORMAL.PAL.
    const std::string& name = palette.value();
    // The allowed characters include no slash or backslash, so the name cannot lead into another
    // folder. Lower case is refused too: NORMAL.PAL passes with its 10 characters, normal.pal does
    // not.
    const bool plain = !name.empty() && name.size() <= 16 && name.ends_with(".PAL") &&
                       name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") == std::string::npos;
    if (!plain) return failure("found '" + words[7] + "', expected a palette file such as NORMAL.PAL");
    // Assigned only after every word has passed, so a failed line leaves game untouched. The
    // values follow the order in which GameStart declares its fields; reordering either side alone
    // would mix up the settings.
    game = {true,
            values[0],
            values[1],
            static_cast<std::uint32_t>(values[2]),
            static_cast<std::int32_t>(values[3]),
            static_cast<std::int32_t>(values[4]),
            static_cast<std::int32_t>(values[5]),
            name};
    return {};
}

// The word "key=value" of a line, the value as a number from low to high.
std::optional<std::int64_t> number_field(const std::vector<std::string_view>& words, std::string_view key,
                                         std::int64_t low, std::int64_t high) {
    for (const std::string_view word : words) {
        // The size test comes first so that word[key.size()] exists. Requiring '=' right there
        // keeps a key from matching a longer one that begins with it. The first match decides,
        // even if its number is out of range.
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=') {
            return parse_integer(word.substr(key.size() + 1), low, high);
        }
    }
    return std::nullopt;
}

}  // namespace

// Lines may come in any order, so each is checked alone in the loop and the first bad one ends the
// reading. What concerns the head as a whole, such as a GAME line needing a table, waits until the
// loop is done.
Result<RecordingHead> read_recording_head(const KeyScript& script) {
    RecordingHead head;
    std::array<bool, 4> places_named{};
    for (const ScriptHeadLine& line : script.head) {
        const std::vector<std::string>& words = line.words;
        const std::string& key = words[0];
        Result<void> read;
        if (same_ignoring_case(key, "VERSION") || same_ignoring_case(key, "DATA") || same_ignoring_case(key, "TIMING")) {
            // The count is tested before words[1] is read, since a bare "VERSION" has no second
            // word.
            read = words.size() != 2 ? failure("found " + std::to_string(words.size() - 1) + " words after '" + key +
                                               "', expected one")
                                     : read_run_head_line(key, words[1], head.run);
        } else if (same_ignoring_case(key, "STAGE") || same_ignoring_case(key, "PLACE")) {
            read = read_session_line(words, head.session, places_named);
        } else if (same_ignoring_case(key, "GAME")) {
            read = read_game_line(words, head.game);
        } else {
            read = failure("found '" + key + "', expected a frame number or a head line (STAGE, PLACE, VERSION, DATA, "
                                             "TIMING, GAME)");
        }
        if (!read) return failure(script.file_name + ":" + std::to_string(line.line) + ": " + read.error());
    }
    // Without PLACE lines the script need not end with END and may still name a stage or run
    // details; only a GAME line demands the table.
    if (!head.session.has_table) {
        if (head.game.named) {
            return failure(script.file_name + ":" + std::to_string(script.line_count) +
                           ": found a GAME line without a table, expected PLACE lines for places 1 to 4");
        }
        return head;
    }
    const std::string at_end = script.file_name + ":" + std::to_string(script.line_count) + ": ";
    // Reports the lowest missing place: with lines for 1, 2 and 4, index 2 is unset and the
    // message names PLACE 3.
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
    // Tests against the -1 mark and not for nonzero, because TIMING 0 is a named value that has to
    // be written.
    if (head.timing >= 0) lines += "TIMING " + std::to_string(head.timing) + "\n";
    return lines;
}

std::string format_session_start(const SessionStart& session) {
    std::string lines;
    if (session.stage != 0) lines += "STAGE " + std::to_string(session.stage) + "\n";
    if (!session.has_table) return lines;
    for (std::size_t place = 0; place < 4; ++place) {
        // Pairs entry place with entry place + 4, the reverse of the layout read_session_line
        // fills in.
        lines += "PLACE " + std::to_string(place + 1) + " " + format_script_word(session.table[place]) + " " +
                 format_script_word(session.table[place + 4]) + "\n";
    }
    return lines;
}

std::string format_game_start(const GameStart& game) {
    // An unnamed game gives an empty string, so finish_run_record can append the result without
    // asking.
    if (!game.named) return {};
    return "GAME " + std::to_string(game.frame) + " " + std::to_string(game.slept_ms) + " " + std::to_string(game.random) +
           " " + std::to_string(game.game_speed) + " " + std::to_string(game.detail_level) + " " +
           std::to_string(game.scroll_continuous) + " " + format_script_word(game.palette_file) + "\n";
}

std::string entry_line(const GameResult& result) {
    return "entry stage=" + std::to_string(result.stage) + " score=" + std::to_string(result.score) +
           " name=" + format_script_word(result.name);
}

// The keys written here are the ones parse_played_game_line looks up, so a renamed key must change
// in both. The course goes out unescaped, being plain hex digits.
std::string played_game_line(const PlayedGame& game) {
    return "game start=" + std::to_string(game.start_frame) + " end=" + std::to_string(game.end_frame) +
           " stage=" + std::to_string(game.stage) + " speed=" + std::to_string(game.game_speed) +
           " detail=" + std::to_string(game.detail_level) + " scroll=" + std::to_string(game.scroll_continuous) +
           " timing=" + std::to_string(game.timing) + " course=" + game.course;
}

Result<PlayedGame> parse_played_game_line(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        // With no space left, find gives npos and min turns it into the line's length, so the last
        // word is kept and the next step ends the loop. Doubled spaces make end equal at, and no
        // empty word is stored.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty() || words[0] != "game") return failure("found no game line");
    constexpr std::int64_t frames = std::int64_t{1} << 50;
    const auto start = number_field(words, "start", 0, frames);
    const auto end = number_field(words, "end", 0, frames);
    const auto stage = number_field(words, "stage", 1, 6);
    const auto speed = number_field(words, "speed", 1, 2);
    const auto detail = number_field(words, "detail", 0, 1);
    const auto scroll = number_field(words, "scroll", 0, 1);
    const auto timing = number_field(words, "timing", 0, 1);
    std::string_view course;
    for (const std::string_view word : words) {
        if (word.starts_with("course=")) course = word.substr(7);
    }
    // Only lower-case digits pass, as hex_digits in the run recorder writes them. A missing course
    // leaves the view empty and fails on its size.
    const bool hex = course.size() == 16 && course.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    // The missing-field tests stand before *end < *start, so neither optional is dereferenced
    // while empty. An end equal to the start is accepted.
    if (!start || !end || !stage || !speed || !detail || !scroll || !timing || *end < *start || !hex) {
        return failure("found '" + std::string(line.substr(0, 120)) + "', expected " +
                       "game start=A end=F stage=S speed=G detail=D scroll=C timing=T course=HEX");
    }
    // The course is copied into a string because the view points into the caller's line, which may
    // not outlive the result.
    return PlayedGame{*start, *end, static_cast<std::int32_t>(*stage), static_cast<std::int32_t>(*speed),
                      static_cast<std::int32_t>(*detail), static_cast<std::int32_t>(*scroll),
                      static_cast<std::int32_t>(*timing), std::string(course)};
}
