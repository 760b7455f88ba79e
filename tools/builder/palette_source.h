// SPDX-License-Identifier: MIT
// Palette sources: each file owns a range of the 256 entries and fills it with named ramps
// (shades of one hue, dark to light) and single named entries, 6-bit components.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "source_text.h"

struct Rgb6 {
    std::uint8_t r = 0, g = 0, b = 0;  // 0..63 each
    bool operator==(const Rgb6&) const = default;
};

// A name for palette entries: a ramp of count shades from first, or one entry.
struct ColourName {
    int first = 0;
    int count = 1;
    bool is_ramp = false;
    SourcePos at;
};

struct PaletteRange {
    int first = 0;
    int last = 0;
    SourcePos at;
};

struct Palette {
    std::array<Rgb6, 256> entries{};
    std::array<SourcePos, 256> set_at{};  // where each entry was given; no file: not given
    std::map<std::string, ColourName, std::less<>> names;
    std::vector<PaletteRange> ranges;
};

// Adds one palette source. Fails on bad syntax, an entry outside the file's range, an entry
// or a name given twice, or a range that overlaps another file's.
void parse_palette_source(const SourceText& source, Palette& palette);

// "leaf.3" (shade 3 of ramp leaf, 0 darkest), "white" (a single entry) or "17".
int colour_index(const Palette& palette, std::string_view ref, const SourcePos& at);

// The palette files of the game: 256 entries of red, green, blue, 0.
std::vector<std::uint8_t> palette_file_bytes(const Palette& palette, bool bright);
// The brighter rendering of one 6-bit component: black and full stay, the rest rise, the
// middle most.
int brighten_component(int c);
