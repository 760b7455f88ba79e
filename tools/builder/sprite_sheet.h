// SPDX-License-Identifier: MIT
// Sprite sheets: frames drawn as text grids, one character per palette entry through a
// legend. A sheet either feeds a sprite file of the game or is an art sheet that only the
// code-drawn pictures stamp from.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "palette_source.h"
#include "platform/input.h"
#include "source_text.h"

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row; 0 is transparent
    SourcePos at;
    int copy_of = 0;        // until finish_sheets: drawn as a copy of that frame number,
    bool mirrored = false;  // or as its mirror image (left and right swapped),
    bool relit = false;     // shaded again so its light still comes from the upper left
    std::uint8_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct SpriteSheet {
    std::string name;     // the game file ("Graphic/MAIN.spr") or the art sheet's name
    bool shipped = true;  // written to the game folder
    SourcePos at;         // where it was first named
    std::map<int, Frame> frames;  // by frame number, from 1
};

using SheetLibrary = std::map<std::string, SpriteSheet, std::less<>>;

// Grids shared by sheets and pictures: a legend maps characters to palette entries
// ('.' is always 0); a grid is the run of rows after line i up to a blank line.
using Legend = std::array<int, 256>;  // -1: not a colour
Legend default_legend();
void add_legend_words(const std::vector<std::string>& words, const Palette& palette, const SourcePos& at,
                      Legend& legend);
// Reads the rows after line i, leaving i on the last row.
Frame read_grid(const SourceText& source, std::size_t& i, const Legend& legend, int max_width, int max_height);

// Adds the frames of one sheet source to the library. Copies and mirrors are resolved
// by finish_sheets, once every source is read.
void parse_sheet_source(const SourceText& source, const Palette& palette, SheetLibrary& sheets);
// Resolves copies and mirrors and checks that every sheet numbers its frames 1..N. A lit
// mirror takes the palette's ramps to shade its pixels again.
void finish_sheets(SheetLibrary& sheets, const Palette& palette = {});

// The sprite file: a 7-byte block header, then the frames' image records, each padded to
// an even size. Fails when the data would not fit the header's 16-bit length.
std::vector<std::uint8_t> sprite_file_bytes(const SpriteSheet& sheet);
