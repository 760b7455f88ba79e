// SPDX-License-Identifier: MIT
// Review sheets of the built art, to judge an art change by eye in one place: one PNG per
// world with every sprite frame over each layer of that world's stages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes world1.png to world3.png into dir from the game folder that is the working
// directory; returns the paths written.
std::vector<std::string> write_review_sheets(const std::filesystem::path& dir);

// An 8-bit RGB picture as a PNG (stored, not compressed: only for looking at).
std::vector<std::uint8_t> png_bytes(int width, int height, const std::vector<std::uint8_t>& rgb);
