// SPDX-License-Identifier: MIT
// Text in the game's proportional font.
#pragma once

#include <string_view>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"

// Left edge of a centred line.
constexpr int centre_text = -1;

// Advance of the glyph of code c: its stored record size / 8, halves to even.
int glyph_advance(const SpriteSet& font, int c);
// Draws text with its glyphs' top row at y, from x (or centred when x is centre_text);
// returns the x where a following glyph would start.
int draw_text(int x, int y, std::string_view text, const SpriteSet& font = font_sprites);
