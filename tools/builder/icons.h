// SPDX-License-Identifier: MIT
// The desktop's icons of the game: the hero from the game's own art, as square PNG files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "content.h"

inline constexpr std::array<int, 9> icon_sizes{16, 24, 32, 48, 64, 128, 192, 256, 512};

// An RGBA PNG of size x size pixels; transparent around the hero.
std::vector<std::uint8_t> icon_png(const Content& content, int size);
// The page's maskable icon: the hero smaller, inside the circle any mask keeps, on an opaque
// black square.
std::vector<std::uint8_t> maskable_icon_png(const Content& content, int size);
inline constexpr int maskable_icon_size = 512;
// The same picture as a 32-bit BMP with alpha: the window icon the game loads.
std::vector<std::uint8_t> icon_bmp(const Content& content, int size);
inline constexpr int window_icon_size = 32;
// Writes hicolor/NxN/apps/tuvak.png below dir for every size, and maskable.png beside them.
void write_icons(const Content& content, const std::filesystem::path& dir);
