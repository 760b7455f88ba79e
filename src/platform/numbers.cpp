// SPDX-License-Identifier: MIT
#include "platform/numbers.h"

#include <cctype>
#include <charconv>

// Turns typed text into bounded integers and compares words without case, copying none of the
// characters.
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t low, std::int64_t high) {
    // With low at zero or above, even -0 is refused.
    if (text.empty() || (text.front() == '-' && low >= 0)) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    // A stop short of end means trailing characters, as in 12x.
    if (ec != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values other than EOF, hence the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}
