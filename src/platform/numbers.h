// SPDX-License-Identifier: MIT
// Whole numbers typed by people: options, scripts, the window's place, the player's controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The whole of text as a decimal number from low to high: digits, after a '-' only where low
// is below zero; no blanks, no '+', nothing after. Empty for anything else, a value out of
// range or one past 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t low, std::int64_t high);
