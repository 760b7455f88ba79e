// SPDX-License-Identifier: MIT
// Everything read from the content folder, and the game files made from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "palette_source.h"
#include "sprite_sheet.h"

// A picture drawn as a text grid in a ".picture" source.
struct GridPicture {
    std::string output;
    Canvas canvas{320, 1};
    SourcePos at;
};

// "FROM -> TO": every file below content/FROM goes to the same place below game/TO.
struct CopyRule {
    std::string from;
    std::string to;
    SourcePos at;
};

struct Content {
    std::filesystem::path root;
    Palette palette;
    SheetLibrary sheets;
    std::vector<GridPicture> pictures;
    std::vector<CopyRule> copies;

    // For code-drawn pictures; an unknown name fails the build like a bad source would.
    int colour(std::string_view ref) const;
    std::vector<int> ramp(std::string_view name) const;  // every shade, dark to light
    const Frame& frame(std::string_view sheet, int number) const;
};

// Reads every source below root: "*.palette", "*.sheet", "*.picture" and "copy.list".
Content load_content(const std::filesystem::path& root);

// Game file name (relative to the game folder, '/' separated) -> its bytes.
using GameFiles = std::map<std::string, std::vector<std::uint8_t>>;
GameFiles build_game_files(const Content& content);
// Writes the files below dir, leaving files whose bytes are unchanged untouched.
void write_game_files(const GameFiles& files, const std::filesystem::path& dir);

// A picture file: page bytes, 320 a row, in a block file (no palette block).
std::vector<std::uint8_t> picture_file_bytes(const Canvas& canvas);
