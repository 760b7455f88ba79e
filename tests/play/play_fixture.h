// SPDX-License-Identifier: MIT
// A small stage for play tests: tiny sprite sets of solid frames, a hand-made map and the
// stage values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/sprite_set.h"
#include "platform/input.h"
#include "play/frame_loop.h"
#include "support/test_support.h"

using Image = std::vector<std::uint8_t>;

Image solid_image(int width, int height, std::uint8_t colour);
// One string per row; '.' is colour 0, a digit its value, any other letter its code.
Image image_from_rows(const std::vector<std::string>& rows);
SpriteSet make_sprite_set(const std::vector<Image>& frames);

// One string per map row from row 0; '.' is an empty cell, a digit a tile value.
void set_map(const std::vector<std::string>& rows);

// A walker on row r stands at this y.
constexpr float row_y(int r) { return 47.0f * static_cast<float>(r) + 1.0f; }

// The colours the fixture's frames are drawn in.
constexpr std::uint8_t hero_colour(int frame) { return static_cast<std::uint8_t>(100 + frame); }
constexpr std::uint8_t enemy_colour(int frame) { return static_cast<std::uint8_t>(150 + frame); }
constexpr std::uint8_t glyph_colour = 15;

// Fresh platform and records, the fixture's sprite sets and a map of full floors on rows
// 0 to 6; the hero walks right on row 1 at x 100 and one food item lies out of reach.
class PlayTest : public PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A frame of play as the game runs it: play_frame, then the frame shown when it is running.
PlayOutcome play_shown_frame();

// The pixel of a page, 0 for a point off the screen.
std::uint8_t pixel_at(int page, int x, int y);
