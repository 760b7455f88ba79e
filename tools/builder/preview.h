// SPDX-License-Identifier: MIT
// Developer previews of the built art: pages as the game would show them, written as BMP
// files to look at. Never part of the game.
#pragma once

#include <filesystem>

#include "content.h"

// Writes menu.bmp, sprites.bmp, font.bmp and palette.bmp into dir.
void write_previews(const Content& content, const std::filesystem::path& dir);
