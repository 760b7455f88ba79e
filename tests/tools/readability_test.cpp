// SPDX-License-Identifier: MIT
// Figures stand out from what lies behind them: the measure itself on small pictures, and
// every figure of every shipped stage against the floors.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input.h"
#include "platform/video.h"
#include "readability.h"
#include "support/test_support.h"

namespace {

// Scores small painted figures against made-up pages, then holds the figures of the shipped stages
// to the same two floors. For the small pictures, figure() builds an image, ground() builds the
// page behind it, and figure_contrast() fills in a Contrast from both. The three palette indexes
// here stand for these colours only once SetUp has stored them, so tests that paint with them need
// the Readability fixture. The stage test takes ready scores from measure_stage_contrast and needs
// the game data instead.
constexpr std::uint8_t dark = 1, light = 2, orange = 3;

// Red goes in the lowest byte, then green, then blue: packed(60, 30, 8) is 0x081E3C. Each part
// must stay within 0 to 255, or its bits spill into the next.
std::uint32_t packed(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}

// An 8 x 8 figure: a one-pixel rim around a filled body.
std::vector<std::uint8_t> figure(std::uint8_t rim, std::uint8_t fill) {
    // Four header bytes, then 64 pixels row by row, one byte each.
    std::vector<std::uint8_t> image(4 + 64);
    write_image_header(image.data(), 8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) image[4 + y * 8 + x] = (x == 0 || y == 0 || x == 7 || y == 7) ? rim : fill;
    }
    return image;
}

// A page of one colour, or two in a checkerboard.
std::vector<std::uint8_t> ground(std::uint8_t a, std::uint8_t b) {
    std::vector<std::uint8_t> page(page_bytes);
    // The parity of column plus row picks the colour. The parity of i alone would give vertical
    // stripes on a screen of even width.
    for (int i = 0; i < page_bytes; ++i) page[i] = (i % screen_width + i / screen_width) % 2 == 0 ? a : b;
    return page;
}

class Readability : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The base set-up has already run, so nothing it does to the palette can undo these
        // entries.
        set_palette_entry(dark, packed(6, 6, 8));
        set_palette_entry(light, packed(60, 60, 58));
        set_palette_entry(orange, packed(60, 30, 8));
    }
};

TEST_F(Readability, ScoresWhatTheEyeSees) {
    struct Case {
        const char* name;
        std::uint8_t rim, fill, ground_a, ground_b;
        bool outline_reads, body_reads;
    };
    // In the last case orange fills half of the ground's pixels, so the body must fail although
    // the dark rim still passes.
    const Case cases[] = {
        {"painted in its ground's colour", orange, orange, orange, orange, false, false},
        {"dark rim and light body on orange", dark, light, orange, orange, true, true},
        {"dark rim on dark, lit inside", dark, light, dark, dark, true, true},
        {"light rim on light, dark inside", light, dark, light, light, true, true},
        {"body in one colour of a dithered ground", dark, orange, orange, light, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> image = figure(c.rim, c.fill);
        Contrast contrast;
        ASSERT_TRUE(figure_contrast(image.data(), 100, 100, ground(c.ground_a, c.ground_b), contrast));
        EXPECT_EQ(contrast.outline >= outline_floor, c.outline_reads) << contrast.outline;
        EXPECT_EQ(contrast.body >= body_floor, c.body_reads) << contrast.body;
    }
}

TEST_F(Readability, AStrayPixelOfTheBodyColourDoesNotHideIt) {
    std::vector<std::uint8_t> page = ground(dark, dark);
    // Column 99, row 101 touches the figure's left edge from outside. A single matching pixel must
    // not count like the half page of the dithered case.
    page[101 * screen_width + 99] = orange;
    const std::vector<std::uint8_t> image = figure(light, orange);
    Contrast contrast;
    ASSERT_TRUE(figure_contrast(image.data(), 100, 100, page, contrast));
    EXPECT_GE(contrast.body, body_floor);
}

TEST_F(Readability, AFigureMostlyOffScreenIsNotMeasured) {
    const std::vector<std::uint8_t> image = figure(dark, light);
    Contrast contrast;
    // At x = -5 only 3 of the 8 columns are on screen; at -3 there are 5, more than half.
    EXPECT_FALSE(figure_contrast(image.data(), -5, 100, ground(orange, orange), contrast));
    EXPECT_TRUE(figure_contrast(image.data(), -3, 100, ground(orange, orange), contrast));
}

class ShippedStages : public PlatformTest {
protected:
    ScopedWorkDir game_{WithGameData::yes};
};

TEST_F(ShippedStages, EveryFigureReadsOverEveryBackgroundBehindIt) {
    for (int stage = 1; stage <= 6; ++stage) {
        const std::vector<FigureContrast> figures = measure_stage_contrast(stage);
        // The hero, the food, the pickups and at least one enemy.
        ASSERT_GE(figures.size(), 4u) << "stage " << stage;
        for (const FigureContrast& f : figures) {
            SCOPED_TRACE("stage " + std::to_string(stage) + ", " + f.figure);
            // The checks below reject only low scores, so a figure that was never placed, and kept
            // a huge one, has to be caught here.
            ASSERT_LT(f.outline, 1000.0) << "never measured: no place on screen";
            EXPECT_GE(f.outline, outline_floor) << f.outline_worst;
            EXPECT_GE(f.body, body_floor) << f.body_worst;
        }
    }
}

}  // namespace
