// SPDX-License-Identifier: MIT
// Touching on the images themselves, the enemy half of the collision pass, and death.
#pragma once

#include <cstdint>

// 0 when no pixel position is opaque in both images, placed with their top-left corners
// at the given points; otherwise image 2's colour at the first such position, row by row.
std::int32_t images_touch(std::int32_t x1, std::int32_t y1, const std::uint8_t* image1,
                          std::int32_t x2, std::int32_t y2, const std::uint8_t* image2);
// Kills the hero when a walking or falling enemy touches it while it walks or falls.
void touch_enemies();
// Takes a life and starts the death hop; side 1 left, 2 right.
void kill_hero(std::int32_t side);
// One frame of the death sequence; after 150 frames a respawn is due or the game is over.
void update_death();
