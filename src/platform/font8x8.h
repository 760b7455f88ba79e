// SPDX-License-Identifier: MIT
// The built-in 8 x 8 font of text_at: one byte per glyph row, bit 0 the leftmost pixel.
// Codes 32..126 have glyphs; every other code is blank.
#pragma once

#include <array>
#include <cstdint>

using Glyph = std::array<std::uint8_t, 8>;
const Glyph& builtin_glyph(std::uint8_t code);
