// SPDX-License-Identifier: MIT
// The one reader of numbers people type: whole text, range and 64-bit overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/numbers.h"

namespace {

TEST(ParseInteger, TakesOnlyAWholeNumberInRange) {
    struct Case {
        std::string_view text;
        std::int64_t low, high;
        std::optional<std::int64_t> expected;
    };
    constexpr std::int64_t big = INT64_MAX;
    const Case cases[] = {
        {"0", 0, 9, 0},
        {"9", 0, 9, 9},
        {"10", 0, 9, std::nullopt},
        {"-3", -5, 5, -3},
        {"-6", -5, 5, std::nullopt},
        {"-0", 0, 9, std::nullopt},   // no sign where none can be negative
        {"+1", 0, 9, std::nullopt},
        {"", 0, 9, std::nullopt},
        {" 1", 0, 9, std::nullopt},
        {"1 ", 0, 9, std::nullopt},
        {"1x", 0, 9, std::nullopt},
        {"0x1", 0, 9, std::nullopt},
        {"007", 0, 9, 7},
        {"9223372036854775807", 0, big, big},
        {"9223372036854775808", 0, big, std::nullopt},  // one past 64 bits
        {"99999999999999999999999", 0, big, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_integer(c.text, c.low, c.high), c.expected) << "'" << c.text << "'";
    }
}

}  // namespace
