// SPDX-License-Identifier: MIT
// Sprite sets (many image records in one block file), picture buffers and palettes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

// A sprite file holds at most this many frames; the index walk stops there.
constexpr int max_sprite_frames = 999;

struct SpriteSet {
    std::uint32_t word_count = 0;
    std::string file_name;
    std::vector<std::uint8_t> pixels;  // 2 * word_count bytes: the file's data, padded records
    std::vector<std::uint32_t> frame_offsets;  // in 16-bit words from the start of pixels
    bool operator==(const SpriteSet&) const = default;
};

// Reads set.file_name: frees what the set held, reads the data, walks the records; fails for
// a file that cannot be read or holds no whole image.
Result<void> read_sprite_set(SpriteSet& set);
// The same for a file the game cannot go on without: a failure ends the program.
void load_sprite_set(SpriteSet& set);
// The image record of frame index k (frame number k + 1), or nullptr when the set has no
// such frame: drawing nullptr draws nothing.
const std::uint8_t* frame_image(const SpriteSet& set, int k);
int frame_count(const SpriteSet& set);
// Builds the offset table from the data, as the loader does.
void index_sprite_words(SpriteSet& set);
// The data part of a sprite file holding these image records, each padded to even size.
std::vector<std::uint8_t> encode_sprite_data(const std::vector<std::vector<std::uint8_t>>& records);

// Reads a 1024-byte palette file and sets all 256 entries; missing bytes count as 0. A file
// that is missing, empty or unreadable ends the program.
void load_palette(const std::string& name);

// Picture buffers: room for one full-screen image record each.
using PictureBuffer = std::array<std::uint8_t, full_image_bytes>;

// The common way a screen loads its picture: the file onto the work page, then the
// rectangle (0, 0)-(x2, y2) captured into the buffer. A picture that cannot be loaded ends
// the program.
void load_picture(const std::string& name, PictureBuffer& buffer, int x2 = 319, int y2 = 199);
