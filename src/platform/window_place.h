// SPDX-License-Identifier: MIT
// Where the window was when the game last ended, kept in a small text file of its own in the
// save folder, so the next start opens it there again.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/input.h"
#include "platform/result.h"

inline constexpr const char* window_place_file = "data/window.txt";

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The text: comment lines starting with '#', then one line "X Y WIDTH HEIGHT".
Result<WindowPlace> parse_window_place(std::string_view text, const std::string& file_name);
std::string format_window_place(const WindowPlace& place);
// Nothing when the file is not there; a failure naming the file and line when it is broken.
Result<std::optional<WindowPlace>> read_window_place();
Result<void> write_window_place(const WindowPlace& place);
// True when the whole window lies on one of the displays.
bool fits_a_display(const WindowPlace& place, std::span<const WindowPlace> displays);
