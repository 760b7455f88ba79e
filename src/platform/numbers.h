// SPDX-License-Identifier: MIT
// What people type: options, scripts, the window's place, the player's controls, file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The whole of text as a decimal number from low to high: digits, after a '-' only where low
// is below zero; no blanks, no '+', nothing after. Empty for anything else, a value out of
// range or one past 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t low, std::int64_t high);

// Words and names match without regard to the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);
