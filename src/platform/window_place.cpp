// SPDX-License-Identifier: MIT
#include "platform/window_place.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/numbers.h"

namespace {

// Enough for any real desktop; a bigger number is a broken file, not a window.
constexpr int max_coordinate = 1 << 16;
// The cap handed to read_file_bytes. The file this code writes is two short lines, so 4096 bytes
// leaves ample room for added comment lines.
constexpr std::size_t max_place_file_bytes = 4096;

// Takes exactly four fields split by spaces or tabs. On false, out may already hold the first few
// numbers, so a caller must not use it then.
bool parse_numbers(std::string_view line, int (&out)[4]) {
    std::size_t at = 0;
    for (int& value : out) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos) return false;
        // The last field has no blank after it, so the search gives npos. Clamping to the line's
        // size keeps the field's length and the next search in range.
        at = std::min(line.find_first_of(" \t", begin), line.size());
        const std::optional<std::int64_t> number = parse_integer(line.substr(begin, at - begin), -max_coordinate, max_coordinate);
        if (!number) return false;
        value = static_cast<int>(*number);
    }
    // Only blanks may follow the fourth number: "10 20 640 480 5" is refused.
    return line.find_first_not_of(" \t", at) == std::string_view::npos;
}

}  // namespace

Result<WindowPlace> parse_window_place(std::string_view text, const std::string& file_name) {
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline. Without this case npos + 1 would wrap to 0, the text
        // would never shrink and the loop would not end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        // Dropped before the empty test, so a blank line with a Windows line end still counts as
        // blank.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        int v[4] = {};
        const std::string where = file_name + ":" + std::to_string(line_number) + ": ";
        if (!parse_numbers(line, v)) {
            return failure(where + "found \"" + std::string(line) + "\", expected four whole numbers X Y WIDTH HEIGHT");
        }
        // Only the size must be positive. X and Y may be negative, as on a display left of the
        // main one.
        if (v[2] < 1 || v[3] < 1) return failure(where + "found a window of " + std::to_string(v[2]) + " x " +
                                                 std::to_string(v[3]) + ", expected a positive size");
        // The first line that is neither blank nor a comment decides; whatever follows it is not
        // read.
        return WindowPlace{v[0], v[1], v[2], v[3]};
    }
    return failure(file_name + ": found no line X Y WIDTH HEIGHT");
}

std::string format_window_place(const WindowPlace& place) {
    return std::to_string(place.x) + " " + std::to_string(place.y) + " " + std::to_string(place.width) + " " +
           std::to_string(place.height);
}

Result<std::optional<WindowPlace>> read_window_place() {
    const Result<std::vector<std::uint8_t>> bytes =
        read_file_bytes(window_place_file, IfMissing::read_empty, max_place_file_bytes);
    if (!bytes) return failure(bytes.error());
    // No bytes means no stored place, which is a success with an empty optional. A file holding
    // only comments goes on to the parser and fails there.
    if (bytes.value().empty()) return std::optional<WindowPlace>{};
    const std::string text(bytes.value().begin(), bytes.value().end());
    const Result<WindowPlace> place = parse_window_place(text, window_place_file);
    if (!place) return failure(place.error());
    return std::optional<WindowPlace>{place.value()};
}

Result<void> write_window_place(const WindowPlace& place) {
    TextWriter file = open_text_write(window_place_file);
    write_text_line(file, "# the game window's place when the game last ended: X Y WIDTH HEIGHT");
    write_text_line(file, format_window_place(place));
    return close_text_write(file);
}

// Edges may coincide: on a display 0 0 1920 1080 the window 1000 600 920 480 fits, as 1000 + 920 =
// 1920, but at X 1001 it does not. A window spread over two displays fits neither, and an empty
// list gives false.
bool fits_a_display(const WindowPlace& place, std::span<const WindowPlace> displays) {
    for (const WindowPlace& d : displays) {
        if (place.x >= d.x && place.y >= d.y && place.x + place.width <= d.x + d.width &&
            place.y + place.height <= d.y + d.height) {
            return true;
        }
    }
    return false;
}
