// SPDX-License-Identifier: MIT
#include "icons.h"
#include "platform/input.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// The hero's first frame centred on this square, scaled to each size from there.
constexpr int base_size = 32;
// A mask keeps at least the circle of 0.4 of the width around the middle: the hero's
// corners stay in it on this larger square.
constexpr int maskable_base_size = 48;

// Most significant byte first, as PNG stores its numbers: 0x1234 becomes 00 00 12 34.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    // The length written above counts the body alone, while the checksum covers the type and the
    // body, so the start of the type is remembered here.
    const std::size_t typed_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + typed_at, static_cast<uInt>(out.size() - typed_at))));
}

// The icons are installed on every desktop that takes the game: packed as tightly as zlib can.
std::vector<std::uint8_t> zlib_packed(const std::vector<std::uint8_t>& data) {
    // compressBound() gives the worst case, so the output has room even for data that does not
    // shrink. compress2() then overwrites size with the real length, and the resize below cuts the
    // rest off.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("cannot compress an icon");
    }
    out.resize(size);
    return out;
}

// Repeats the top two bits at the bottom so that the full range is reached: 63 becomes 252 + 3 =
// 255, where a plain shift would stop at 252.
int to_8bit(int six_bit) { return (six_bit << 2) | (six_bit >> 4); }

// RGBA, row by row from the top; transparent around the hero unless opaque.
std::vector<std::uint8_t> icon_rgba(const Content& content, int size, int base = base_size, bool opaque = false) {
    const Frame& hero = content.frame("Graphic/MAIN.spr", 1);
    // Centres the frame on the base square: a frame 20 wide on a base of 32 gets a margin of 6 on
    // the left.
    const int left = (base - hero.width) / 2;
    const int top = (base - hero.height) / 2;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Picks the nearest source pixel without blending. At size 64 on a base of 32, x = 0
            // and 1 both read column 0; at size 16 every second column is skipped. The margin
            // comes off after the division, while the value is still non-negative and rounds down.
            const int fx = x * base / size - left;
            const int fy = y * base / size - top;
            const bool inside = fx >= 0 && fy >= 0 && fx < hero.width && fy < hero.height;
            // Pixels around the frame get index 0, the same as the transparent ones within it. An
            // opaque icon therefore shows palette entry 0 in both places.
            const int index = inside ? hero.pixel(fx, fy) : 0;
            const Rgb6 c = content.palette.entries[static_cast<std::size_t>(index)];
            rgba.push_back(static_cast<std::uint8_t>(to_8bit(c.r)));
            rgba.push_back(static_cast<std::uint8_t>(to_8bit(c.g)));
            rgba.push_back(static_cast<std::uint8_t>(to_8bit(c.b)));
            rgba.push_back(index == 0 && !opaque ? 0 : 255);
        }
    }
    return rgba;
}

// The counterpart of put_be32() for BMP: the lowest given number of bytes of v, least significant
// first.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

std::vector<std::uint8_t> png_of(const std::vector<std::uint8_t>& rgba, int size) {
    const std::size_t row_bytes = static_cast<std::size_t>(size) * 4;
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(size) * (row_bytes + 1));
    // rgba must hold whole rows of size pixels, or the last copy would run past its end.
    for (std::size_t at = 0; at < rgba.size(); at += row_bytes) {
        rows.push_back(0);  // no filter
        rows.insert(rows.end(), rgba.begin() + static_cast<std::ptrdiff_t>(at),
                    rgba.begin() + static_cast<std::ptrdiff_t>(at + row_bytes));
    }
    // The fixed signature comes first, then the chunks in the order PNG demands: header, data,
    // end.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(size));
    put_be32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_packed(rows));
    put_chunk(png, "IEND", {});
    return png;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out) throw std::runtime_error(path.string() + ": cannot write the icon");
}

}  // namespace

std::vector<std::uint8_t> icon_png(const Content& content, int size) { return png_of(icon_rgba(content, size), size); }

std::vector<std::uint8_t> maskable_icon_png(const Content& content, int size) {
    // On a base of 48 instead of 32 the hero appears at two thirds of its usual size.
    return png_of(icon_rgba(content, size, maskable_base_size, true), size);
}

// A version 4 header with explicit masks, so the alpha channel is read as alpha.
std::vector<std::uint8_t> icon_bmp(const Content& content, int size) {
    const std::vector<std::uint8_t> rgba = icon_rgba(content, size);
    // The file header of 14 bytes and the version 4 header of 108; the pixels follow directly, so
    // this is also their offset, 122.
    constexpr std::uint32_t header_bytes = 14 + 108;
    const auto pixel_bytes = static_cast<std::uint32_t>(rgba.size());
    std::vector<std::uint8_t> bmp{'B', 'M'};
    put_le(bmp, header_bytes + pixel_bytes, 4);
    put_le(bmp, 0, 4);
    put_le(bmp, header_bytes, 4);
    put_le(bmp, 108, 4);
    put_le(bmp, static_cast<std::uint32_t>(size), 4);
    put_le(bmp, static_cast<std::uint32_t>(size), 4);  // positive: rows from the bottom up
    put_le(bmp, 1, 2);
    put_le(bmp, 32, 2);
    put_le(bmp, 3, 4);  // bit fields
    put_le(bmp, pixel_bytes, 4);
    put_le(bmp, 2835, 4);  // 72 dpi
    put_le(bmp, 2835, 4);
    put_le(bmp, 0, 4);
    put_le(bmp, 0, 4);
    // In the order red, green, blue, alpha. The masks apply to a little-endian 32-bit value, so
    // the bytes of a pixel must lie as blue, green, red, alpha, which is how the loop below writes
    // them.
    for (const std::uint32_t mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}) put_le(bmp, mask, 4);
    put_le(bmp, 0x73524742, 4);  // "sRGB"
    // These 48 bytes complete the 108: 40 up to the masks, 16 of masks, 4 of colour space and 48
    // here.
    bmp.insert(bmp.end(), 36 + 12, 0);  // end points and gamma, unused with sRGB
    // Starts with the bottom row to match the positive height. Four-byte pixels make each row a
    // multiple of four bytes, so BMP's row padding is not needed.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            bmp.insert(bmp.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    return bmp;
}

void write_icons(const Content& content, const fs::path& dir) {
    for (const int size : icon_sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path folder = dir / "hicolor" / name / "apps";
        fs::create_directories(folder);
        write_file(folder / "tuvak.png", icon_png(content, size));
    }
    // Relies on the loop above having created dir along with the size folders.
    write_file(dir / "maskable.png", maskable_icon_png(content, maskable_icon_size));
}
