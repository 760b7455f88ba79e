// SPDX-License-Identifier: MIT
// controls.txt, parsed as the window back end reads it at start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/sdl/sdl_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> problems;
    const Controls controls = parse_controls(as_text(data, size), "controls.txt", problems);
    // Every button gives a game key's code or nothing; every problem names the file and line.
    for (const int code : controls.pad_buttons) {
        if (code < 0) __builtin_trap();
    }
    for (const int code : controls.joystick_buttons) {
        if (code < 0) __builtin_trap();
    }
    for (const auto& [scancode, code] : controls.keys) {
        if (code <= 0 || scancode <= 0) __builtin_trap();
    }
    for (const std::string& problem : problems) {
        if (!problem.starts_with("controls.txt:")) __builtin_trap();
    }
    return 0;
}
