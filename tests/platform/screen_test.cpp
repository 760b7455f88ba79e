// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/font8x8.h"
#include "platform/input.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

class ScreenTest : public PlatformTest {};

// A record whose pixels are 1, 2, 3, ... (never 0), so every drawn pixel shows its source.
std::vector<std::uint8_t> numbered_image(int width, int height) {
    std::vector<std::uint8_t> image(image_record_bytes(width, height));
    write_image_header(image.data(), width, height);
    // Values run from 1 to 250 and then repeat. In a 320-pixel-wide image the pixel one row down
    // differs by 320 % 250 = 70, so a row that is off by one shows.
    for (int i = 0; i < width * height; ++i) image[4 + i] = static_cast<std::uint8_t>(1 + i % 250);
    return image;
}

// Reads the work page, so a test has to look before it swaps pages. There is no range check: x and
// y must lie on the screen.
std::uint8_t pixel(int x, int y) { return page_data(work_page_number())[y * screen_width + x]; }

TEST(Rounding, HalvesGoAwayFromZeroWhenDrawingAndToEvenInPlay) {
    struct Case {
        double v;
        int away;
        int even;
    };
    // The last value is the largest double below 0.5. Adding 0.5 and cutting off would round that
    // sum to 1, so this catches the shortcut.
    const Case cases[] = {{2.5, 3, 2},   {3.5, 4, 4},   {-0.5, -1, 0}, {0.5, 1, 0},     {-2.4, -2, -2},
                          {-2.5, -3, -2}, {1.49, 1, 1}, {-3.5, -4, -4}, {7.0, 7, 7}, {0.49999999999999994, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_half_away(c.v), c.away);
        EXPECT_EQ(round_half_even(c.v), c.even);
    }
    // Values outside the int range are clamped to its ends instead of wrapping.
    EXPECT_EQ(round_half_away(1e300), 2147483647);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so the
    // plain negative literal would have a wider type.
    EXPECT_EQ(round_half_away(-1e300), -2147483647 - 1);
}

TEST_F(ScreenTest, DrawPlacesRoundedAndClipped) {
    struct Case {
        const char* name;
        double x, y;
        int width, height;
        int left, top;  // where the top-left pixel lands, by hand
    };
    // The pairs stand on both sides of a tie: -7.5 rounds to -8 and hides an 8-pixel image, while
    // -7.4 rounds to -7 and leaves one column. The far position ends up at the int limits, where
    // clipping must not overflow.
    const Case cases[] = {
        {"half left and down", -0.5, 10.5, 8, 8, -1, 11},
        {"bottom right corner", 316, 196, 8, 8, 316, 196},
        {"just off the right", 320, 0, 8, 8, 320, 0},
        {"just off the left", -7.5, 0, 8, 8, -8, 0},
        {"one column in", -7.4, 0, 8, 8, -7, 0},
        {"off the top", 5, -2.5, 4, 3, 5, -3},
        {"wider than the screen", -40.2, 190, 400, 20, -40, 190},
        {"full screen", 0, 0, 320, 200, 0, 0},
        {"far away", 1e12, -1e12, 8, 8, 2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_screen();
        const std::vector<std::uint8_t> image = numbered_image(c.width, c.height);
        draw_image(c.x, c.y, image.data(), DrawMode::opaque);
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                // Widened to 64 bits because top can be the lowest int, and subtracting that from
                // y would overflow an int.
                const std::int64_t ix = std::int64_t{x} - c.left, iy = std::int64_t{y} - c.top;
                const bool inside = ix >= 0 && ix < c.width && iy >= 0 && iy < c.height;
                const int expected = inside ? image[4 + iy * c.width + ix] : 0;
                // The whole screen is checked, so stray pixels outside the image fail too.
                ASSERT_EQ(pixel(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(ScreenTest, TransparentSkipsColourZeroAndOpaqueWritesIt) {
    std::vector<std::uint8_t> image = numbered_image(2, 1);
    image[4] = 0;
    image[5] = 9;
    // The background is 7, which differs from both image pixels, so a skipped pixel and a written
    // 0 can be told apart.
    std::memset(work_page(), 7, page_bytes);
    draw_image(10, 10, image.data(), DrawMode::transparent);
    EXPECT_EQ(pixel(10, 10), 7);
    EXPECT_EQ(pixel(11, 10), 9);
    draw_image(10, 10, image.data(), DrawMode::opaque);
    EXPECT_EQ(pixel(10, 10), 0);
}

// The first header word is the width times 8 plus a number in its low three bits. Only 0 and 1
// there are drawn: a width of 2 gives 16 or 17, while 18 and 23 are refused.
TEST_F(ScreenTest, UnsupportedHeadersDrawNothing) {
    struct Case {
        const char* name;
        std::uint16_t header, height;
        bool drawn;
    };
    const Case cases[] = {{"one byte per pixel", 2 * 8 + 1, 2, true},
                          {"zero bytes per pixel", 2 * 8 + 0, 2, true},
                          {"two bytes per pixel", 2 * 8 + 2, 2, false},
                          {"seven bytes per pixel", 2 * 8 + 7, 2, false},
                          {"zero width", 0 * 8 + 1, 2, false},
                          {"zero height", 2 * 8 + 1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_screen();
        // Header words are stored low byte first. The four fives are the pixels of the 2 by 2
        // image.
        const std::uint8_t image[8] = {static_cast<std::uint8_t>(c.header & 0xff), static_cast<std::uint8_t>(c.header >> 8),
                                       static_cast<std::uint8_t>(c.height), 0, 5, 5, 5, 5};
        draw_image(0, 0, image, DrawMode::opaque);
        EXPECT_EQ(pixel(0, 0), c.drawn ? 5 : 0);
    }
    // Nothing is checked afterwards: the call only has to return when given no image.
    draw_image(0, 0, nullptr, DrawMode::opaque);
}

TEST_F(ScreenTest, CaptureTakesTheOrderedRoundedRectangleOrNothing) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        bool captured;
        int left, top, width, height;
    };
    // Both corners belong to the rectangle. From 10.5 and 5 the columns run from 5 to 11, which
    // makes 7, and rows 20 to 30 make 11. A corner that rounds off the screen cancels the capture;
    // it is not clipped.
    const Case cases[] = {
        {"whole screen, corners swapped", 319, 199, 0, 0, true, 0, 0, 320, 200},
        {"one past the right edge", 0, 0, 320, 199, false, 0, 0, 0, 0},
        {"rounded corners", 10.5, 20.4, 5, 30, true, 5, 20, 7, 11},
        {"minus 0.4 rounds onto the screen", -0.4, 0, 3, 3, true, 0, 0, 4, 4},
        {"minus 0.5 rounds off the screen", -0.5, 0, 3, 3, false, 0, 0, 0, 0},
        {"single pixel", 100, 100, 100, 100, true, 100, 100, 1, 1},
    };
    // The value changes along a row and between rows, so a capture taken from a shifted place does
    // not match.
    for (int i = 0; i < page_bytes; ++i) work_page()[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xee marks bytes that were never written. It shows that a refused capture leaves the
        // buffer alone and that a good one stops at the end of its record.
        std::vector<std::uint8_t> buffer(full_image_bytes, 0xee);
        capture_image(c.x1, c.y1, c.x2, c.y2, buffer);
        if (!c.captured) {
            EXPECT_EQ(buffer, std::vector<std::uint8_t>(full_image_bytes, 0xee));
            continue;
        }
        // The width is stored times 8 with 1 added for one byte per pixel, so a full-width capture
        // has 2561 here.
        EXPECT_EQ(buffer[0] | buffer[1] << 8, c.width * 8 + 1);
        EXPECT_EQ(image_width(buffer.data()), c.width);
        EXPECT_EQ(image_height(buffer.data()), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                ASSERT_EQ(buffer[4 + y * c.width + x], pixel(c.left + x, c.top + y)) << x << ", " << y;
            }
        }
        EXPECT_EQ(buffer[4 + c.width * c.height], 0xee) << "wrote past the record";
    }
}

TEST_F(ScreenTest, CaptureIntoTooSmallABufferKeepsIt) {
    // The record needs 4 + 100 bytes and the buffer has 103. One more byte makes it fit exactly,
    // which pins the size check to the byte.
    std::vector<std::uint8_t> buffer(4 + 10 * 10 - 1, 0xee);
    capture_image(0, 0, 9, 9, buffer);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xee));
    buffer.push_back(0xee);
    capture_image(0, 0, 9, 9, buffer);
    EXPECT_EQ(image_width(buffer.data()), 10);
}

TEST_F(ScreenTest, CopyPageShowsTheWorkPage) {
    // Page 1 is drawn on and page 0 is shown, so a write stays out of sight until copy_page.
    set_pages(1, 0);
    work_page()[123] = 42;
    EXPECT_EQ(page_data(0)[123], 0);
    copy_page();
    EXPECT_EQ(page_data(0)[123], 42);
    // Clearing touches the work page only, and the picture on the shown page stays until the next
    // copy.
    clear_screen();
    EXPECT_EQ(page_data(1)[123], 0);
    EXPECT_EQ(page_data(0)[123], 42);
}

TEST_F(ScreenTest, PaletteShowsSixBitComponentsAsEightBit) {
    const int six[] = {0, 1, 21, 42, 63};
    // This is more than a shift by two bits: 42 gives 169 and not 168, and 63 gives 254 and not
    // 252.
    const int eight[] = {0, 4, 84, 169, 254};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(six_to_eight_bits(six[i]), eight[i]) << six[i];
    // Red is in the lowest byte, then green, then blue. The two top bits of each must be ignored,
    // or red would be read as 0xc1 instead of 1.
    set_palette_entry(200, 0xc0153f01u | 0x00c0c0c0u);  // red 1, green 63, blue 21; other bits set
    EXPECT_EQ(palette_color(200), (Rgb8{4, 254, 84}));
    EXPECT_EQ(palette_color(199), (Rgb8{0, 0, 0}));
}

TEST_F(ScreenTest, TextPaintsWholeCellsLeftmostBitFirst) {
    // Filling with 7 shows that the cell's background is painted as 0 and not left as it was, and
    // that the pixels around the cell keep their 7.
    std::memset(work_page(), 7, page_bytes);
    text_at(2, 3, "L");
    // Cell (2, 3) starts at (16, 8). The L's stem is at the left, its foot along row 6.
    for (int y = 8; y < 16; ++y) {
        for (int x = 16; x < 24; ++x) {
            ASSERT_TRUE(pixel(x, y) == 15 || pixel(x, y) == 0) << x << ", " << y;
        }
    }
    EXPECT_EQ(pixel(16, 8), 15);
    EXPECT_EQ(pixel(21, 8), 0);
    EXPECT_EQ(pixel(21, 14), 15);
    EXPECT_EQ(pixel(15, 8), 7);
    EXPECT_EQ(pixel(24, 8), 7);
    EXPECT_EQ(pixel(16, 7), 7);
    // Writing at row 2 leaves the cursor on row 3, so text ends with a move to the next row.
    EXPECT_EQ(text_cursor_row(), 3);
}

TEST_F(ScreenTest, TextStopsAtColumn40) {
    // The first two letters take columns 39 and 40, starting at x 304 and 312. The third has no
    // column left and is dropped.
    text_at(1, 39, "LLL");
    EXPECT_EQ(pixel(38 * 8, 0), 15);
    EXPECT_EQ(pixel(39 * 8, 0), 15);
    EXPECT_EQ(pixel(0, 8), 0) << "nothing wraps to the next row";
}

TEST_F(ScreenTest, TextOnTheLastRowScrollsTheWorkPageUp) {
    std::memset(work_page(), 7, page_bytes);
    work_page()[8 * screen_width] = 3;  // first pixel of text row 2
    // Row 25 is drawn at y 192 and the page then moves up by 8 lines, which puts the letter at
    // 184. The freed lines at the bottom become 0 and not the old 7.
    text_at(25, 1, "L");
    EXPECT_EQ(pixel(0, 0), 3);
    EXPECT_EQ(pixel(0, 23 * 8), 15) << "the L moved up to row 24";
    for (int y = 192; y < 200; ++y) {
        for (int x = 0; x < screen_width; ++x) ASSERT_EQ(pixel(x, y), 0) << x << ", " << y;
    }
    // The cursor stays at 25, the last row, because the page has moved instead.
    EXPECT_EQ(text_cursor_row(), 25);
}

TEST(BuiltinFont, PrintableCodesHaveDistinctGlyphsAndTheRestAreBlank) {
    std::set<Glyph> seen;
    for (int code = 0; code < 256; ++code) {
        const Glyph& glyph = builtin_glyph(static_cast<std::uint8_t>(code));
        const bool blank = glyph == Glyph{};
        // Codes 33 to 126 need a glyph. The space at 32 belongs with the blank ones.
        if (code > 32 && code < 127) {
            EXPECT_FALSE(blank) << code;
            EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        } else {
            EXPECT_TRUE(blank) << code;
        }
    }
}

}  // namespace

namespace {

TEST_F(ScreenTest, ColourLookupPacksTheShownIntensities) {
    set_palette_entry(1, 0x00201008);  // red 8, green 16, blue 32
    const auto lut = argb_lookup(palette_table());
    // The result is alpha, red, green, blue from the top byte down, the reverse of the palette's
    // colour order. Blue 32 becomes 0x81 by the six-to-eight-bit rule.
    EXPECT_EQ(lut[1], 0xff204081u);
    EXPECT_EQ(lut[0], 0xff000000u);
}

}  // namespace

namespace {

TEST_F(ScreenTest, RgbaPageFollowsPixelAndPaletteChanges) {
    set_palette_entry(1, 0x00201008);
    RgbaPage rgba;
    // No converted pixel can be 7, because alpha is ff. A pixel that the first conversion skipped
    // would therefore show.
    std::fill(rgba.pixels.begin(), rgba.pixels.end(), 7u);
    convert_page_to_rgba(work_page(), palette_table(), rgba);
    EXPECT_EQ(rgba.pixels[0], 0xff000000u) << "the first conversion looks up every pixel";
    EXPECT_EQ(rgba.pixels[page_bytes - 1], 0xff000000u);
    work_page()[12345] = 1;
    convert_page_to_rgba(work_page(), palette_table(), rgba);
    EXPECT_EQ(rgba.pixels[12345], 0xff204081u);
    EXPECT_EQ(rgba.pixels[12344], 0xff000000u);
    // A palette change alone recolours pixels that did not change.
    set_palette_entry(0, 0x00000001);
    // The page is the same as at the last call, so skipping by pixels alone would keep the old
    // colours. The changed palette has to force a full conversion.
    convert_page_to_rgba(work_page(), palette_table(), rgba);
    EXPECT_EQ(rgba.pixels[0], 0xff040000u);
    EXPECT_EQ(rgba.pixels[12345], 0xff204081u);
}

TEST_F(ScreenTest, TransparentDrawKeepsThePageUnderColourZero) {
    std::vector<std::uint8_t> image(4 + 40, 0);
    write_image_header(image.data(), 40, 1);
    // The colours drawn are 1, 4, 7 and so on up to 40, none of which is the background 9. A pixel
    // reading 9 is thus one that was skipped.
    for (int x = 0; x < 40; x += 3) image[4 + x] = static_cast<std::uint8_t>(x + 1);
    // The fill goes past the 40 pixels of the image, so a loop that works in wide steps still
    // reads known values there.
    std::fill(work_page(), work_page() + 64, 9);
    draw_image(0, 0, image.data(), DrawMode::transparent);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(work_page()[x], x % 3 == 0 ? x + 1 : 9) << "x " << x;
    }
}

}  // namespace
