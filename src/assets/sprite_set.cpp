// SPDX-License-Identifier: MIT
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"

#include <algorithm>

namespace {

// Joins two bytes, low byte first, into a 16-bit value. The index is not checked, so callers must
// keep word below word_count.
std::uint32_t word_at(const SpriteSet& set, std::uint32_t word) {
    const std::size_t byte = 2 * static_cast<std::size_t>(word);
    return set.pixels[byte] | set.pixels[byte + 1] << 8;
}

// Keeps file_name, which the read that follows still needs.
void free_sprite_set(SpriteSet& set) {
    set.pixels.clear();
    set.pixels.shrink_to_fit();
    set.frame_offsets.clear();
    set.word_count = 0;
}

// The word count comes from the file's length, not from the header's length field.
Result<void> read_sprite_file(SpriteSet& set) {
    const Result<std::vector<std::uint8_t>> file = read_file_bytes(set.file_name);
    if (!file) return Failure{file.error()};
    const std::size_t length = file.value().size();
    // Seven bytes are taken off for the header and an odd last byte is dropped: 1007 bytes give
    // 500 words. The length test keeps the unsigned subtraction from wrapping.
    set.word_count = length >= 7 ? static_cast<std::uint32_t>((length - 7) / 2) : 0;
    // Sized before the copy, since copy_block fills no more than the buffer holds. Bytes it does
    // not supply stay 0.
    set.pixels.assign(2 * static_cast<std::size_t>(set.word_count), 0);
    if (const Result<std::size_t> copied = copy_block(set.file_name, file.value(), set.pixels); !copied) {
        return Failure{copied.error()};
    }
    return {};
}

}  // namespace

void index_sprite_words(SpriteSet& set) {
    set.frame_offsets.clear();
    std::uint32_t o = 0;
    while (o < set.word_count && set.frame_offsets.size() < max_sprite_frames) {
        // A record header is two words; without this test the height could be read past the end.
        if (o + 2 > set.word_count) break;
        // The first word holds width * 8 + 1, so 129 gives a width of 16.
        const std::uint32_t w = word_at(set, o) / 8;
        const std::uint32_t h = word_at(set, o + 1);
        // Four header bytes and one byte per pixel, rounded up to words: 5 x 3 takes 19 bytes, so
        // 10 words. The result is at least 2, even for zeroed data, so the walk moves on.
        const std::uint32_t s = (4 + w * h + 1) / 2;
        if (o + s > set.word_count) break;
        set.frame_offsets.push_back(o);
        o += s;
    }
}

// After a failure frame_offsets is empty, so frame_image returns nullptr for every index. The old
// frames are gone by then, as they are freed before the file is read.
Result<void> read_sprite_set(SpriteSet& set) {
    if (!set.pixels.empty() || !set.frame_offsets.empty()) free_sprite_set(set);
    if (Result<void> read = read_sprite_file(set); !read) return read;
    index_sprite_words(set);
    if (set.frame_offsets.empty()) return failure(set.file_name + ": holds no whole image, the file is too short");
    return {};
}

void load_sprite_set(SpriteSet& set) {
    if (Result<void> read = read_sprite_set(set); !read) end_program_failed(read.error());
}

// The pointer leads into set.pixels, at the record's four header bytes, and is no longer valid
// once the set is read again.
const std::uint8_t* frame_image(const SpriteSet& set, int k) {
    if (k < 0 || k >= static_cast<int>(set.frame_offsets.size())) return nullptr;
    return set.pixels.data() + 2 * static_cast<std::size_t>(set.frame_offsets[k]);
}

int frame_count(const SpriteSet& set) { return static_cast<int>(set.frame_offsets.size()); }

std::vector<std::uint8_t> encode_sprite_data(const std::vector<std::vector<std::uint8_t>>& records) {
    std::vector<std::uint8_t> data;
    for (const auto& record : records) {
        data.insert(data.end(), record.begin(), record.end());
        // Matches the rounding in index_sprite_words; without the pad byte, later offsets would be
        // wrong.
        if (record.size() % 2 != 0) data.push_back(0);  // every record starts on a word
    }
    return data;
}

void load_palette(const std::string& name) {
    Result<std::vector<std::uint8_t>> read = read_file_bytes(name);
    if (!read) end_program_failed(read.error());
    std::vector<std::uint8_t> file = std::move(read).value();
    if (file.empty()) end_program_failed(name + ": the file is empty, expected 1024 bytes of palette");
    // Only lengthens: a 1000-byte file gives 250 entries and six zero ones, and bytes past 1024
    // are ignored.
    file.resize(std::max<std::size_t>(file.size(), 1024), 0);
    // All 256 values are read before the first entry is set.
    std::array<std::uint32_t, 256> values{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* b = &file[4 * i];
        values[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    for (int i = 0; i < 256; ++i) set_palette_entry(i, values[i]);
}

// Goes through load_block_to_page, so the work page is overwritten and palette entries stored
// after the picture take effect.
void load_picture(const std::string& name, PictureBuffer& buffer, int x2, int y2) {
    if (Result<void> loaded = load_block_to_page(name); !loaded) end_program_failed(loaded.error());
    capture_image(0, 0, x2, y2, buffer);
}
