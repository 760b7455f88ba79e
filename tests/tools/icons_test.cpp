// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "content.h"
#include "icons.h"
#include "platform/input.h"

namespace {

std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The image data of a PNG: every IDAT chunk's body, joined.
std::vector<std::uint8_t> idat_of(const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = read_be32(png, at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto body = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IDAT") idat.insert(idat.end(), body, body + length);
        at += 12 + length;
    }
    return idat;
}

// Each icon is packed (the installed set is small) and unpacks to the pixels of the window's
// BMP icon of that size: the packing loses nothing.
TEST(Icons, PngIsPackedAndHoldsTheBmpPixels) {
    const Content content = load_content(std::filesystem::path(TUVAK_SOURCE_DIR) / "content");
    for (const int size : icon_sizes) {
        SCOPED_TRACE(std::to_string(size) + " px");
        const std::vector<std::uint8_t> png = icon_png(content, size);
        const std::vector<std::uint8_t> bmp = icon_bmp(content, size);
        const std::size_t row_bytes = static_cast<std::size_t>(size) * 4;
        const std::size_t raw_bytes = static_cast<std::size_t>(size) * (row_bytes + 1);
        // Stored blocks would be larger than the raw pixels; the hero's few colours pack far below.
        EXPECT_LT(png.size() * 4, raw_bytes);

        std::vector<std::uint8_t> rows(raw_bytes);
        uLongf unpacked = static_cast<uLongf>(rows.size());
        const std::vector<std::uint8_t> idat = idat_of(png);
        ASSERT_EQ(uncompress(rows.data(), &unpacked, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
        ASSERT_EQ(unpacked, raw_bytes);
        constexpr std::size_t bmp_header_bytes = 14 + 108;
        ASSERT_EQ(bmp.size(), bmp_header_bytes + static_cast<std::size_t>(size) * row_bytes);
        for (int y = 0; y < size; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * (row_bytes + 1);
            ASSERT_EQ(rows[row], 0) << "row " << y << " is filtered";
            // The BMP keeps its rows from the bottom up, each pixel as B G R A.
            const std::size_t bmp_row = bmp_header_bytes + static_cast<std::size_t>(size - 1 - y) * row_bytes;
            for (std::size_t x = 0; x < row_bytes; x += 4) {
                const std::uint8_t* p = &rows[row + 1 + x];
                const std::uint8_t* b = &bmp[bmp_row + x];
                ASSERT_TRUE(p[0] == b[2] && p[1] == b[1] && p[2] == b[0] && p[3] == b[3])
                    << "pixel " << x / 4 << "," << y;
            }
        }
    }
}

// The page's maskable icon: opaque everywhere (a mask shows no hole), and the hero wholly
// inside the circle of 0.4 of the width that every mask keeps.
TEST(Icons, MaskableIconIsOpaqueWithTheHeroInTheSafeCircle) {
    const Content content = load_content(std::filesystem::path(TUVAK_SOURCE_DIR) / "content");
    constexpr int size = maskable_icon_size;
    const std::vector<std::uint8_t> png = maskable_icon_png(content, size);
    constexpr std::size_t row_bytes = size * 4;
    std::vector<std::uint8_t> rows(size * (row_bytes + 1));
    uLongf unpacked = static_cast<uLongf>(rows.size());
    const std::vector<std::uint8_t> idat = idat_of(png);
    ASSERT_EQ(uncompress(rows.data(), &unpacked, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
    ASSERT_EQ(unpacked, rows.size());
    const std::uint8_t* corner = &rows[1];
    int hero_pixels = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rows[static_cast<std::size_t>(y) * (row_bytes + 1) + 1 + x * 4];
            ASSERT_EQ(p[3], 255) << "pixel " << x << "," << y << " is not opaque";
            if (std::equal(p, p + 3, corner)) continue;
            ++hero_pixels;
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            ASSERT_LE(dx * dx + dy * dy, 0.4 * size * 0.4 * size) << "pixel " << x << "," << y << " may be masked off";
        }
    }
    EXPECT_GT(hero_pixels, size * size / 20);
}

}  // namespace
