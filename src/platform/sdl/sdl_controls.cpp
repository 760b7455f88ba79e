// SPDX-License-Identifier: MIT
#include "platform/sdl/sdl_controls.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/numbers.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace {

// Builds the table that says which game key each keyboard key, pad button or joystick button
// gives. load_controls reads the player's file, parse_controls lays its lines over
// default_controls, and apply_line carries out one line. An empty string from apply_line means
// success; otherwise it is the text of the problem, and the table is as it was before that line. A
// repeated pad or joy line replaces the earlier one, while key lines add up in a list.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A game key's code; 0 for NONE; -1 for no game key.
int game_key_named(std::string_view name) {
    // NONE needs a result of its own, because 0 is a valid entry that switches a button off, while
    // -1 makes apply_line refuse the line.
    if (same_ignoring_case(name, "NONE")) return 0;
    const auto* key = std::find_if(script_keys.begin(), script_keys.end(),
                                   [&](const ScriptKey& k) { return same_ignoring_case(name, k.name); });
    return key == script_keys.end() ? -1 : key->code;
}

// Reads one "KIND NAME = KEY" line into controls, or says what is wrong with it.
std::string apply_line(std::string_view line, Controls& controls) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return "found no '=', expected KIND NAME = KEY";
    const std::string_view left = trimmed(line.substr(0, equals));
    const std::string_view right = trimmed(line.substr(equals + 1));
    const std::size_t space = left.find_first_of(" \t");
    // Only the first blank splits the left side, so "key Keypad 8" gives the kind "key" and the
    // name "Keypad 8". With no blank, space is npos, the whole left side is the kind, and the name
    // stays empty.
    const std::string_view kind = left.substr(0, space);
    const std::string_view name = space == std::string_view::npos ? std::string_view{} : trimmed(left.substr(space));
    // The right side is checked before the kind, so a line wrong on both sides reports only its
    // game key.
    const int code = game_key_named(right);
    if (code < 0) {
        return "found '" + std::string(right) + "', expected a game key (UP DOWN LEFT RIGHT ENTER ESC SPACE Y N S) or NONE";
    }
    // SDL's lookups need a terminated C string, which a view into the middle of the file's text is
    // not.
    const std::string named(name);
    if (same_ignoring_case(kind, "key")) {
        const SDL_Scancode scancode = SDL_GetScancodeFromName(named.c_str());
        if (scancode == SDL_SCANCODE_UNKNOWN) return "found '" + named + "', expected a keyboard key's name";
        if (code == 0) return "found NONE for a keyboard key, expected a game key: the built-in keys always stay";
        controls.keys.emplace_back(scancode, code);
        return {};
    }
    if (same_ignoring_case(kind, "pad")) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(named.c_str());
        // The upper bound keeps the index into pad_buttons below inside the array.
        if (button == SDL_CONTROLLER_BUTTON_INVALID || button >= SDL_CONTROLLER_BUTTON_MAX) {
            return "found '" + named + "', expected a pad button (a b x y back start guide leftstick rightstick "
                                       "leftshoulder rightshoulder dpup dpdown dpleft dpright)";
        }
        controls.pad_buttons[static_cast<std::size_t>(button)] = code;
        return {};
    }
    if (same_ignoring_case(kind, "joy")) {
        const std::optional<std::int64_t> number = parse_integer(name, 1, max_joystick_buttons);
        if (!number) {
            return "found '" + named + "', expected a button number from 1 to " + std::to_string(max_joystick_buttons);
        }
        // Players count buttons from 1 and the array from 0: "joy 9" sets entry 8.
        controls.joystick_buttons[static_cast<std::size_t>(*number - 1)] = code;
        return {};
    }
    return "found '" + std::string(kind) + "', expected key, pad or joy";
}

}  // namespace

Controls default_controls() {
    Controls controls;
    auto& pad = controls.pad_buttons;
    pad[SDL_CONTROLLER_BUTTON_DPAD_UP] = key::up;
    pad[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = key::down;
    pad[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = key::left;
    pad[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = key::right;
    pad[SDL_CONTROLLER_BUTTON_A] = key::enter;
    pad[SDL_CONTROLLER_BUTTON_START] = key::enter;
    pad[SDL_CONTROLLER_BUTTON_B] = key::escape;
    pad[SDL_CONTROLLER_BUTTON_BACK] = key::escape;
    // Y and X answer the questions: the button marked Y says yes, its neighbour no. B cannot
    // be N: it is Escape, which asks the question, and would answer it at once.
    pad[SDL_CONTROLLER_BUTTON_Y] = key::y;
    pad[SDL_CONTROLLER_BUTTON_X] = key::n;
    controls.joystick_buttons[0] = key::enter;
    controls.joystick_buttons[1] = key::escape;
    controls.joystick_buttons[2] = key::n;
    controls.joystick_buttons[3] = key::y;
    return controls;
}

Controls parse_controls(std::string_view text, const std::string& file_name, std::vector<std::string>& problems) {
    Controls controls = default_controls();
    int line_number = 0;
    // Each pass moves at one past the line's end, so a last line without a newline sets it to size
    // + 1 and the loop stops. Empty text gives one empty line, which is skipped.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // The comment goes first, then the blanks before it. Trimming also drops the '\r' of a
        // Windows line ending.
        line = trimmed(line.substr(0, line.find('#')));
        at = end + 1;
        ++line_number;
        // Skipped only after counting, so the numbers in the problems match the file.
        if (line.empty()) continue;
        const std::string problem = apply_line(line, controls);
        if (!problem.empty()) problems.push_back(file_name + ":" + std::to_string(line_number) + ": " + problem);
    }
    return controls;
}

Controls load_controls() {
    // A missing file reads as empty: the built-in controls, and nothing to say.
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(controls_file, IfMissing::read_empty, 1 << 16);
    if (!bytes) {
        report_problem(bytes.error() + "; playing with the built-in controls");
        return default_controls();
    }
    std::vector<std::string> problems;
    // The view points into bytes, which must live until parsing ends; the table and the problems
    // keep no part of it.
    Controls controls = parse_controls(std::string_view(reinterpret_cast<const char*>(bytes.value().data()),
                                                        bytes.value().size()),
                                       resolve_path(controls_file), problems);
    for (const std::string& problem : problems) report_problem(problem + "; the line is left out");
    return controls;
}
