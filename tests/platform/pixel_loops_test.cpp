// SPDX-License-Identifier: MIT
#include "platform/pixel_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// About a third of the pixels colour 0, the rest any other colour.
Bytes random_pixels(std::mt19937& random, std::size_t n) {
    Bytes pixels(n);
    // Zero comes only from the first branch, since 1 + random() % 255 lies between 1 and 255. Both
    // outcomes matter to a transparent draw, which skips colour 0.
    for (auto& p : pixels) p = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
    return pixels;
}

// The reference for the comparisons below is picked by its place in the list, not by name. The
// next test checks that the last entry really is the plain loop.
const PixelLoops& plain_loops() { return pixel_loop_variants().back(); }

TEST(PixelLoops, PlainIsLastAndTheChosenIsTheBest) {
    ASSERT_FALSE(pixel_loop_variants().empty());
    EXPECT_STREQ(plain_loops().name, "plain");
    reset_platform();
    // Addresses are compared, so the chosen loops must be the list's own first element and not an
    // equal copy. The order of the list is therefore part of its contract: preferred first, plain
    // last.
    EXPECT_EQ(&pixel_loops(), &pixel_loop_variants().front());
}

// The variant and the plain loop draw the same image over copies of the same random page. A
// difference in any byte of the page fails the test, including bytes outside the drawn rows.
TEST(PixelLoops, EveryVariantDrawsTransparentRowsLikeThePlainLoop) {
    struct Shape {
        std::size_t run, rows, src_pitch;
    };
    // Runs around the vector widths, a tile, page-wide rows and one long row.
    const Shape shapes[] = {{1, 1, 1},   {7, 3, 9},     {31, 2, 40},  {32, 47, 32},   {63, 4, 63},
                            {64, 3, 64}, {65, 5, 70},   {127, 2, 130}, {200, 3, 250}, {320, 10, 320},
                            {320 * 74, 1, 320 * 74}};
    std::mt19937 random(17);
    for (const PixelLoops& loops : pixel_loop_variants()) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(loops.name) + ": run " + std::to_string(s.run) + ", rows " +
                         std::to_string(s.rows));
            // The bytes between the end of a run and the next row are random too. A loop that
            // takes the run for the pitch, or reads on into the gap, draws something that differs
            // from the reference.
            const Bytes image = random_pixels(random, s.src_pitch * s.rows);
            const Bytes page = random_pixels(random, page_bytes);
            // Keeps a run of up to a page width inside its row: a run of 200 gets an offset from 0
            // to 120. For 320 and more the modulus is 1, so the offset is 0.
            const std::size_t offset = random() % (screen_width - std::min<std::size_t>(s.run, screen_width) + 1);
            Bytes expected = page, drawn = page;
            plain_loops().draw_transparent(expected.data() + offset, image.data(), s.run, s.rows, s.src_pitch);
            loops.draw_transparent(drawn.data() + offset, image.data(), s.run, s.rows, s.src_pitch);
            ASSERT_EQ(drawn, expected);
        }
    }
}

TEST(PixelLoops, EveryVariantLooksUpColoursLikeThePlainLoopAndSkipsOnlyEqualBlocks) {
    std::mt19937 random(5);
    std::vector<std::uint32_t> lut(256);
    // The top byte is ff in all entries, so small numbers such as 7 can serve below as marks that
    // no lookup produces.
    for (auto& c : lut) c = 0xff000000u | (random() & 0xffffffu);
    const Bytes first = random_pixels(random, page_bytes);
    Bytes second = first;
    // Block 0 and the last block are made to differ for certain. The random flips below use 0x81,
    // and no number of them landing on these two bytes can cancel a mask of 1 or 0x80.
    second[3] ^= 1;
    second[page_bytes - 1] ^= 0x80;
    for (int i = 0; i < 40; ++i) second[random() % page_bytes] ^= 0x81;
    std::size_t changed_blocks = 0, unchanged_block = 0;
    for (std::size_t b = 0; b < page_bytes / lookup_block_px; ++b) {
        const auto from = static_cast<std::ptrdiff_t>(b * lookup_block_px);
        // The blocks that differ are counted here by plain comparison, independently of the loops.
        // That count is what the loops must return later.
        const bool same = std::equal(first.begin() + from, first.begin() + from + lookup_block_px,
                                     second.begin() + from);
        changed_blocks += same ? 0 : 1;
        // Zero can stand for "none found yet" because block 0 is known to have changed.
        if (same && unchanged_block == 0) unchanged_block = b;
    }
    ASSERT_NE(unchanged_block, 0u);

    std::vector<std::uint32_t> expected(page_bytes);
    Bytes expected_last(page_bytes);
    // The plain loop makes the reference picture, and the next line checks that picture against
    // the table itself, so a shared mistake cannot pass unseen.
    plain_loops().look_up_colours(second.data(), lut.data(), expected.data(), expected_last.data(), page_bytes,
                                  false);
    for (std::size_t i = 0; i < page_bytes; ++i) ASSERT_EQ(expected[i], lut[second[i]]) << "pixel " << i;
    // A stale colour in a block that did not change stays: it shows the block was skipped.
    const std::size_t stale = unchanged_block * lookup_block_px + 5;
    expected[stale] = 7;

    for (const PixelLoops& loops : pixel_loop_variants()) {
        SCOPED_TRACE(loops.name);
        std::vector<std::uint32_t> out(page_bytes, 7);
        Bytes last(page_bytes, 9);
        // With the last argument false nothing may be skipped, whatever the remembered page holds.
        // The return value is the full block count, and the remembered page ends up equal to the
        // page just converted.
        EXPECT_EQ(loops.look_up_colours(first.data(), lut.data(), out.data(), last.data(), page_bytes, false),
                  page_bytes / lookup_block_px);
        EXPECT_EQ(last, first);
        out[stale] = 7;
        // Pixel 3 lies in block 0, which did change, so this mark must be overwritten. The mark at
        // stale lies in an unchanged block and must survive. Together they catch both a missed
        // block and a needless one.
        out[3] = 7;
        EXPECT_EQ(loops.look_up_colours(second.data(), lut.data(), out.data(), last.data(), page_bytes, true),
                  changed_blocks);
        EXPECT_EQ(last, second);
        EXPECT_EQ(out, expected);
    }
}

// draw_image as the rules say it, one pixel at a time.
void draw_by_the_rules(Bytes& page, double x, double y, const Bytes& image, DrawMode mode) {
    const int width = image_width(image.data()), height = image_height(image.data());
    // The position is rounded once and whole pixels are added to it, so the image is never
    // resampled. The sums are 64-bit because a position at the int32 limit would overflow when ix
    // or iy is added.
    const std::int64_t left = round_half_away(x), top = round_half_away(y);
    for (int iy = 0; iy < height; ++iy) {
        for (int ix = 0; ix < width; ++ix) {
            const std::int64_t px = left + ix, py = top + iy;
            if (px < 0 || px >= screen_width || py < 0 || py >= screen_height) continue;
            // Pixels follow a four-byte header, row after row without padding.
            const std::uint8_t colour = image[4 + iy * width + ix];
            if (mode == DrawMode::opaque || colour != 0) page[py * screen_width + px] = colour;
        }
    }
}

class DrawWithEveryVariant : public PlatformTest {};

TEST_F(DrawWithEveryVariant, ImagesAnywhereDrawAsTheRulesSay) {
    std::mt19937 random(11);
    const int sizes[][2] = {{1, 1}, {8, 8}, {32, 47}, {70, 3}, {320, 74}, {320, 200}, {400, 220}};
    for (const PixelLoops& loops : pixel_loop_variants()) {
        use_pixel_loops(loops);
        for (const auto& size : sizes) {
            for (int placement = 0; placement < 12; ++placement) {
                Bytes image = random_pixels(random, static_cast<std::size_t>(size[0] * size[1]));
                // Room for the header goes in front after the pixels are made, so the random bytes
                // are not disturbed by writing it.
                image.insert(image.begin(), 4, 0);
                write_image_header(image.data(), size[0], size[1]);
                // Whole and half pixels, on and partly off the page.
                const double x = (static_cast<int>(random() % 800) - 400) / 2.0;
                // The steps are halves: x runs from -200 to 199.5 and y from -125 to 124.5. This
                // reaches clipping at the page edges as well as the rounding of ties.
                const double y = (static_cast<int>(random() % 500) - 250) / 2.0;
                const DrawMode mode = placement % 2 == 0 ? DrawMode::transparent : DrawMode::opaque;
                const Bytes before = random_pixels(random, page_bytes);
                std::copy(before.begin(), before.end(), work_page());
                Bytes expected = before;
                draw_by_the_rules(expected, x, y, image, mode);
                draw_image(x, y, image.data(), mode);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), work_page()))
                    << loops.name << ": " << size[0] << " x " << size[1] << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(Rounding, HalfAwayMatchesTheLibraryRoundingClampedToInt32) {
    std::mt19937_64 random(3);
    std::vector<double> values = {0.5,
                                  -0.5,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  2147483647.0,
                                  2147483647.4,
                                  2147483647.5,
                                  -2147483648.0,
                                  -2147483648.4,
                                  -2147483648.5,
                                  -2147483649.0,
                                  4503599627370495.5,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        // The scale runs from 1/16 to 2 to the power 35. The largest values lie well beyond the
        // int32 range, so clamping is tried along with ordinary rounding.
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 40) - 4);
        values.push_back((static_cast<double>(random() % 2000001) - 1000000.0) / 1000000.0 * scale);
        // Exact halves from -999.5 to 1000.5, the ties that scaled random values would rarely hit.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2001) - 1000) + 0.5);
    }
    for (const double v : values) {
        // NaN has to be replaced before the clamp, because fmax and fmin would return the other
        // operand and turn it into a limit instead of 0.
        const double r = std::isnan(v) ? 0.0 : std::round(v);
        // The clamp comes before the cast because converting a double outside the int32 range is
        // undefined. For example 2147483647.5 rounds to 2147483648 and is brought back to
        // 2147483647.
        const double clamped = std::fmin(std::fmax(r, -2147483648.0), 2147483647.0);
        ASSERT_EQ(round_half_away(v), static_cast<std::int32_t>(clamped)) << "for " << v;
    }
}

}  // namespace
