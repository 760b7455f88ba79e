// SPDX-License-Identifier: MIT
// The shipped art, read back by the game's loaders, keeps the sizes that play and the
// screens rely on.
#include <gtest/gtest.h>

#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Reads the shipped sprite sets and pictures from a work directory holding the game data, and
// checks their counts, sizes and pixels against fixed numbers. Sprite tests go through load() and
// then look at single frames, whose pixels follow a four-byte header. Picture tests read the raw
// file, where the pixels start after five bytes. Both row_has_ink and the seam test take colour 0
// as empty.
class ShippedArt : public PlatformTest {
protected:
    ScopedWorkDir game_{WithGameData::yes};

    // Reports no failure itself, so a test must ASSERT the frame count before it asks for a frame.
    static SpriteSet load(const std::string& name) {
        SpriteSet set;
        set.file_name = name;
        load_sprite_set(set);
        return set;
    }
};

// The row is not checked against the image's height; the caller must keep it in range.
bool row_has_ink(const std::uint8_t* image, int row) {
    for (int x = 0; x < image_width(image); ++x) {
        if (image[4 + row * image_width(image) + x] != 0) return true;
    }
    return false;
}

TEST_F(ShippedArt, FontHoldsEveryGlyphAndTheNameBox) {
    const SpriteSet font = load("PFONT1.FNT");
    ASSERT_EQ(frame_count(font), 97);
    // Frame k holds the glyph of code k + 32, so 'A', code 65, is frame 33. The 96 glyphs end at
    // code 127, and the name box follows as frame 96.
    for (int k = 0; k < 96; ++k) {
        SCOPED_TRACE("glyph of code " + std::to_string(k + 32));
        EXPECT_EQ(image_height(frame_image(font, k)), 8);
        EXPECT_GE(image_width(frame_image(font, k)), 2);
    }
    const std::uint8_t* box = frame_image(font, 96);
    EXPECT_EQ(image_width(box), 14);
    EXPECT_EQ(image_height(box), 13);
}

TEST_F(ShippedArt, HeroFramesStandOnTheirLastRow) {
    const SpriteSet main = load("Graphic/MAIN.spr");
    ASSERT_EQ(frame_count(main), 35);
    for (int n = 1; n <= 35; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        // Frames are numbered from 1 in this test but from 0 in the set.
        const std::uint8_t* image = frame_image(main, n - 1);
        // Frames 1 to 14 and 27 to 35. Frames 24 to 26 fall in none of the groups here, so their
        // size is free.
        const bool hero = n <= 14 || n >= 27;
        if (hero) {
            // Every hero frame has one size, so the body does not jump between frames.
            EXPECT_EQ(image_width(image), 22);
            EXPECT_EQ(image_height(image), 30);
        }
        if (n <= 8) {
            EXPECT_TRUE(row_has_ink(image, 29)) << "a walking frame's feet reach row 29";
        }
        if (n >= 15 && n <= 18) {
            EXPECT_EQ(image_width(image), 56);
            EXPECT_EQ(image_height(image), 52);
        }
        if (n >= 19 && n <= 23) {
            EXPECT_LE(image_width(image), 16);
            EXPECT_LE(image_height(image), 16);
        }
    }
}

TEST_F(ShippedArt, MenuPictureFillsThePage) {
    const Result<std::vector<std::uint8_t>> file = read_file_bytes("Graphic/MMENU.bgr");
    ASSERT_TRUE(file.ok()) << file.error();
    // Five bytes before the pixels, then 320 * 200 pixels of one byte each.
    EXPECT_EQ(file.value().size(), 5u + 64000u);
}

// Two shapes drawn side by side that miss each other leave a one-pixel slit in a layer, and
// the layer behind shows through it as a seam.
TEST_F(ShippedArt, LayersHaveNoSeams) {
    for (int stage = 1; stage <= 6; ++stage) {
        for (int layer : {1, 2}) {
            const std::string name = "Graphic/W" + std::to_string(stage) + std::to_string(layer) + ".bgr";
            SCOPED_TRACE(name);
            const Result<std::vector<std::uint8_t>> read = read_file_bytes(name);
            ASSERT_TRUE(read.ok()) << read.error();
            const std::vector<std::uint8_t>& file = read.value();
            const std::uint8_t* page = file.data() + 5;
            // A file of 64005 bytes gives 200 rows; the division drops a last row that is not
            // full.
            const int rows = static_cast<int>(file.size() - 5) / 320;
            // The outermost columns are left out because a slit needs a neighbour on both sides.
            // Columns form the outer loop so that run can count downwards.
            for (int x = 1; x < 319; ++x) {
                int run = 0;
                for (int y = 0; y < rows; ++y) {
                    const bool slit = page[y * 320 + x] == 0 && page[y * 320 + x - 1] != 0 && page[y * 320 + x + 1] != 0;
                    run = slit ? run + 1 : 0;
                    // Gaps one or two rows high pass. A run of 3 that ends at row 12 is reported
                    // as rows 10 to 12.
                    EXPECT_LT(run, 3) << "column " << x << ", rows " << y - run + 1 << " to " << y;
                    // Leaving the column here reports a long seam once instead of again on every
                    // further row.
                    if (run >= 3) break;
                }
            }
        }
    }
}

}  // namespace
