// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/core_state.h"
#include "platform/files.h"
#include "platform/video.h"

namespace {

// Where the data starts and how long the header says it is. The file may hold less, so readers
// limit the length to the bytes present.
struct BlockHeader {
    std::size_t data_offset = 0;
    std::uint32_t length = 0;
};

std::uint32_t read_u16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t read_u32(const std::uint8_t* p) { return read_u16(p) | read_u16(p + 2) << 16; }

// False for a file that is no block file: empty, another kind, or a header cut short.
bool parse_block_header(const std::vector<std::uint8_t>& file, BlockHeader& header) {
    if (file.empty()) return false;
    // The 16-bit length sits in bytes 5 and 6, low byte first, so 0 and 250 there mean 64000
    // bytes. Bytes 1 to 4 are not looked at.
    if (file[0] == 253 && file.size() >= 7) {
        header = {7, read_u16(&file[5])};
        return true;
    }
    // The shorter header has a 32-bit length right after the kind byte. Both size tests also
    // ensure that data_offset is never beyond the end of the file, which later subtractions rely
    // on.
    if (file[0] == 254 && file.size() >= 5) {
        header = {5, read_u32(&file[1])};
        return true;
    }
    return false;
}

// Overwrites two bytes that must already exist; the vector is not grown. Bits of v above the low
// 16 are lost.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xff);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put_u16(out, at, v & 0xffff);
    put_u16(out, at + 2, v >> 16);
}

}  // namespace

// Undoes write_image_header: for a width of 320 the stored word is 2561, and dividing by 8 drops
// the extra 1.
int image_width(const std::uint8_t* image) { return (image[0] | image[1] << 8) / 8; }

int image_height(const std::uint8_t* image) { return image[2] | image[3] << 8; }

// The unpadded size, 64004 bytes for 320 x 200. Padding to an even size is added only when records
// are joined into a sprite set.
int image_record_bytes(int width, int height) { return 4 + width * height; }

// Writes just the four header bytes; the pixels are left to the caller. The width must stay at or
// below 8191, or width * 8 + 1 no longer fits in 16 bits.
void write_image_header(std::uint8_t* image, int width, int height) {
    const int header = width * 8 + 1;
    image[0] = static_cast<std::uint8_t>(header & 0xff);
    image[1] = static_cast<std::uint8_t>(header >> 8);
    image[2] = static_cast<std::uint8_t>(height & 0xff);
    image[3] = static_cast<std::uint8_t>(height >> 8);
}

// Puts the header that parse_block_header accepts before the data. Kind 253 can describe at most
// 65535 bytes, while kind 254 has a 32-bit length; no other kind is allowed.
std::vector<std::uint8_t> encode_block_file(std::span<const std::uint8_t> data, int kind) {
    std::vector<std::uint8_t> out;
    const auto length = static_cast<std::uint32_t>(data.size());
    if (kind == 253) {
        assert(length <= 0xffff);
        out = {253, 0, 0, 0, 0, static_cast<std::uint8_t>(length & 0xff),
               static_cast<std::uint8_t>(length >> 8)};
    } else {
        assert(kind == 254);
        out = {254, static_cast<std::uint8_t>(length & 0xff), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

namespace {

Result<void> check_block_header(const std::string& name, const std::vector<std::uint8_t>& file,
                                BlockHeader& header) {
    // Tested apart from the parse, which also rejects an empty file, so that the message can name
    // the real cause.
    if (file.empty()) return failure(name + ": the file is empty");
    if (!parse_block_header(file, header)) {
        return failure(name + ": found no block header, expected a byte 253 or 254 and its length");
    }
    return {};
}

// The file and its header, or why it is no block file.
Result<std::vector<std::uint8_t>> read_block_file(const std::string& name, BlockHeader& header) {
    Result<std::vector<std::uint8_t>> file = read_file_bytes(name);
    if (!file) return file;
    if (Result<void> checked = check_block_header(name, file.value(), header); !checked) return Failure{checked.error()};
    return file;
}

}  // namespace

// Returns the number of bytes copied, which may be less than the buffer's size; the rest of the
// buffer is left as it was.
Result<std::size_t> copy_block(const std::string& name, const std::vector<std::uint8_t>& file,
                               std::span<std::uint8_t> buffer) {
    BlockHeader header;
    if (Result<void> checked = check_block_header(name, file, header); !checked) return Failure{checked.error()};
    // The smallest of the length claimed, the room and the bytes present: a claim of 1000, a
    // buffer of 600 and a 407-byte file with a 7-byte header give 400.
    const std::size_t count =
        std::min({std::size_t{header.length}, buffer.size(), file.size() - header.data_offset});
    // An empty span may have a null pointer, which memcpy must not be given even for a count of 0.
    if (count > 0) std::memcpy(buffer.data(), file.data() + header.data_offset, count);
    return count;
}

Result<std::size_t> load_block(const std::string& name, std::span<std::uint8_t> buffer) {
    const Result<std::vector<std::uint8_t>> file = read_file_bytes(name);
    if (!file) return Failure{file.error()};
    return copy_block(name, file.value(), buffer);
}

// Fills the work page from its start, then sets palette entries from what follows. A short block
// leaves the rest of the page unchanged, and a file with nothing after the pixels leaves the
// palette unchanged.
Result<void> load_block_to_page(const std::string& name) {
    BlockHeader header;
    const Result<std::vector<std::uint8_t>> read = read_block_file(name, header);
    if (!read) return Failure{read.error()};
    const std::vector<std::uint8_t>& file = read.value();
    const std::size_t present = file.size() - header.data_offset;
    const std::size_t count = std::min({std::size_t{header.length}, std::size_t{page_bytes}, present});
    std::memcpy(work_page(), file.data() + header.data_offset, count);

    // The palette block is read on from where the page data stopped; only whole entries count.
    const std::size_t palette_at = header.data_offset + count;
    // Ten bytes left over give two entries. As count never exceeds the bytes present, palette_at
    // is at most the file's size and the subtraction cannot wrap.
    const std::size_t entries = std::min<std::size_t>((file.size() - palette_at) / 4, 256);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = &file[palette_at + 4 * i];
        // Entries are stored red, green, blue; the fourth byte is skipped.
        set_palette_color(static_cast<int>(i), Rgb8{e[0], e[1], e[2]});
    }
    return {};
}

std::vector<std::uint8_t> bmp_of_page(int page) {
    // The pixels follow a 14-byte file header, a 40-byte info header and 256 colours of four
    // bytes: 14 + 40 + 1024 = 1078.
    constexpr std::uint32_t pixels_at = 1078;
    constexpr std::uint32_t file_bytes = pixels_at + page_bytes;
    // Fields not set below rely on this zero fill, among them the compression field, where 0 means
    // uncompressed.
    std::vector<std::uint8_t> out(file_bytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out, 2, file_bytes);
    put_u32(out, 10, pixels_at);
    put_u32(out, 14, 40);
    put_u32(out, 18, screen_width);
    put_u32(out, 22, screen_height);  // positive: bottom row first
    put_u16(out, 26, 1);
    // Eight bits per pixel: each page byte is an index into the colour table, so pixels are copied
    // without conversion.
    put_u16(out, 28, 8);
    put_u32(out, 34, page_bytes);
    put_u32(out, 38, 2834);
    put_u32(out, 42, 2834);
    put_u32(out, 46, 256);
    put_u32(out, 50, 256);
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = palette_color(i);
        // A BMP colour is stored blue, green, red, the reverse of the order in a block file's
        // palette.
        out[54 + 4 * i] = c.b;
        out[55 + 4 * i] = c.g;
        out[56 + 4 * i] = c.r;
    }
    const std::uint8_t* pixels = page_data(page);
    for (int row = 0; row < screen_height; ++row) {
        // Output row 0 takes the page's last row. BMP rows fill a multiple of four bytes, so
        // copying without padding needs screen_width to be such a multiple.
        std::memcpy(&out[pixels_at + row * screen_width], pixels + (screen_height - 1 - row) * screen_width,
                    screen_width);
    }
    return out;
}

// Saves the work page as a BMP, not as a block file, and returns the path actually used. An
// existing file is never overwritten: write_new_file fails instead, and that failure is passed on.
Result<std::string> save_block(const std::string& name) {
    const std::vector<std::uint8_t> bmp = bmp_of_page(work_page_number());
    const std::string path = resolve_write_path(name);
    const Result<void> written =
        write_new_file(path, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    if (!written) return written.failed();
    return path;
}
