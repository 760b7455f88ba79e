// SPDX-License-Identifier: MIT
// The high-score table and name alphabet the game ships, read as the game reads them.
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "screens/high_scores.h"
#include "support/test_support.h"

namespace {

// Checks the shipped score table and name alphabet through the same readers the game uses, from
// the game data the fixture's work folder provides. The score test takes the whole table at once
// and compares each place with the one before it. The alphabet test reads one field after another
// from a single reader, so the file's order is part of what it checks: fifty characters, the
// delete label, the finish label, then nothing. Widths come from the game font, which has to be
// loaded before a label is measured.
class ShippedDataTest : public PlatformTest {
protected:
    ScopedWorkDir game{WithGameData::yes};
};

TEST_F(ShippedDataTest, HighScoreFileHoldsFourNamesWithDescendingScores) {
    const HighScoreTable table = load_high_scores();
    long previous = 0;
    for (int place = 1; place <= 4; ++place) {
        SCOPED_TRACE("place " + std::to_string(place));
        // Names fill indexes 0 to 3 and scores 4 to 7, so place 1 reads table[0] and table[4],
        // place 4 table[3] and table[7].
        const std::string& name = table[place - 1];
        const std::string& score = table[place + 3];
        EXPECT_FALSE(name.empty());
        ASSERT_FALSE(score.empty());
        EXPECT_EQ(score.find_first_not_of("0123456789"), std::string::npos) << score;
        EXPECT_TRUE(score == "0" || score[0] != '0') << "no leading zeros: " << score;
        const long value = std::strtol(score.c_str(), nullptr, 10);
        if (place > 1) {
            EXPECT_LE(value, previous);
        }
        previous = value;
    }
    // Neighbours may tie, so this also rejects a table whose four scores are all equal.
    EXPECT_GT(std::strtol(table[4].c_str(), nullptr, 10), std::strtol(table[7].c_str(), nullptr, 10));
}

TEST_F(ShippedDataTest, AlphabetHoldsFiftyCharactersThenDeleteAndOk) {
    font_sprites.file_name = "PFONT1.FNT";
    load_sprite_set(font_sprites);
    TextReader file = open_text_read("data/alphabet.DAT");
    std::set<std::string> seen;
    for (int entry = 1; entry <= 50; ++entry) {
        const std::string text = read_text_field(file);
        SCOPED_TRACE("entry " + std::to_string(entry) + " '" + text + "'");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_TRUE(text[0] >= 32 && text[0] <= 126);
        EXPECT_TRUE(seen.insert(text).second) << "offered twice";
        EXPECT_LE(glyph_advance(font_sprites, static_cast<unsigned char>(text[0])), 14);
    }
    const std::string delete_label = read_text_field(file);
    const std::string finish_label = read_text_field(file);
    EXPECT_EQ(finish_label, "OK") << "the prompt says CLICK ON OK";
    ASSERT_FALSE(delete_label.empty());
    int width = 0;
    // Advances add up over the whole label: two glyphs of 7 pixels give 14 and still pass.
    for (const unsigned char c : delete_label) width += glyph_advance(font_sprites, c);
    EXPECT_LE(width, 14) << "the delete label stays within its 14-pixel cell";
    EXPECT_EQ(read_text_field(file), "") << "nothing after the 52 entries";
    font_sprites = {};
}

}  // namespace
