// SPDX-License-Identifier: MIT
// The high-score file: the scramble, saving and loading, and what the file's bytes hold.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/high_score_file.h"
#include "assets/loaded_records.h"
#include "support/test_support.h"

namespace {

std::string bytes_of(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text += static_cast<char>(v);
    return text;
}

struct ScrambleCase {
    const char* name;
    std::string plain;
    std::string key;
    std::string scrambled;
};

// Expected bytes worked out by hand from the rule: byte + key letter, modulo 256.
const std::vector<ScrambleCase> scramble_cases = {
    {"one_byte", "A", "abcdefg", bytes_of({65 + 97})},
    // Byte 8 meets the key's first letter again, byte 9 its second.
    {"key_repeats_after_seven", "AAAAAAAAA", "abcdefg",
     bytes_of({162, 163, 164, 165, 166, 167, 168, 162, 163})},
    {"sum_wraps_past_255", bytes_of({200, 255}), "zz", bytes_of({200 + 122 - 256, 255 + 122 - 256})},
    {"empty_key_changes_nothing", "NAME 123", "", "NAME 123"},
    {"empty_text", "", "abcdefg", ""},
};

class ScrambleTest : public ::testing::TestWithParam<ScrambleCase> {};

TEST_P(ScrambleTest, ScramblesByTheKeyAndDescramblesBack) {
    const ScrambleCase& c = GetParam();
    std::string text = c.plain;
    scramble_text(text, c.key);
    EXPECT_EQ(text, c.scrambled);
    descramble_text(text, c.key);
    EXPECT_EQ(text, c.plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrambleTest, ::testing::ValuesIn(scramble_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScrambleTest, DescrambleWrapsBelowZero) {
    std::string text = bytes_of({10, 96});
    descramble_text(text, "ab");
    EXPECT_EQ(text, bytes_of({10 - 97 + 256, 96 - 98 + 256}));
}

TEST(ScrambleTest, BuiltInKeyIsSevenLowerCaseLetters) {
    ASSERT_EQ(high_score_key.size(), 7u);
    for (const char c : high_score_key) EXPECT_TRUE(c >= 'a' && c <= 'z') << high_score_key;
}

const HighScoreTable sample_table = {"ORVANEK", "A B.C", "TUVAK", "X", "99999", "12345", "500", "0"};

std::vector<std::string> file_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "bytes after the last line end";
    return lines;
}

class HighScoreFileTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        std::filesystem::create_directory("data");
    }
    void TearDown() override {
        high_scores_in_memory = {};
        PlatformTest::TearDown();
    }
    ScopedWorkDir dir;
};

TEST_F(HighScoreFileTest, SavedTableLoadsBackLineForLine) {
    ASSERT_TRUE(save_high_scores(sample_table).ok());
    EXPECT_EQ(load_high_scores(), sample_table);
}

TEST_F(HighScoreFileTest, FileHoldsEightScrambledLinesNoFieldRuleCanSplit) {
    ASSERT_TRUE(save_high_scores(sample_table).ok());
    const std::vector<std::string> lines = file_lines(read_file("data/hs.DAT"));
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        std::string plain = sample_table[i];
        scramble_text(plain, high_score_key);
        EXPECT_EQ(lines[i], plain);
        for (const unsigned char b : lines[i]) {
            EXPECT_TRUE(b >= 129 && b <= 248) << "byte " << int(b);
        }
    }
    // Same text, same bytes: the key starts afresh on every line.
    const HighScoreTable twins = {"SAME", "SAME", "SAME", "SAME", "1", "1", "1", "1"};
    ASSERT_TRUE(save_high_scores(twins).ok());
    const std::vector<std::string> twin_lines = file_lines(read_file("data/hs.DAT"));
    ASSERT_EQ(twin_lines.size(), 8u);
    EXPECT_EQ(twin_lines[0], twin_lines[3]);
    EXPECT_EQ(twin_lines[4], twin_lines[7]);
}

TEST_F(HighScoreFileTest, EmptyLinesKeepTheirPlaces) {
    // As a table read from a short file and then given a new first place would be.
    const HighScoreTable sparse = {"NEW", "", "", "", "700", "0", "0", "0"};
    ASSERT_TRUE(save_high_scores(sparse).ok());
    EXPECT_EQ(load_high_scores(), sparse);
}

TEST_F(HighScoreFileTest, MissingFileGivesEmptyLines) { EXPECT_EQ(load_high_scores(), HighScoreTable{}); }

TEST_F(HighScoreFileTest, FailedSaveLeavesTheOldFileWhole) {
    ASSERT_TRUE(save_high_scores(sample_table).ok());
    const std::string before = read_file("data/hs.DAT");
    std::filesystem::permissions("data/hs.DAT", std::filesystem::perms(0444));
    EXPECT_FALSE(save_high_scores({"OTHER", "OTHER", "OTHER", "OTHER", "1", "1", "1", "1"}).ok());
    EXPECT_EQ(read_file("data/hs.DAT"), before);
    EXPECT_EQ(load_high_scores(), sample_table);
}

// Whatever a hand-edited file loads as saves back to lines that load the same: a line the
// field reader would cut or skip must not shift the lines after it.
TEST_F(HighScoreFileTest, WhateverLoadsSavesBackToTheSameLines) {
    const std::pair<const char*, std::string> files[] = {
        {"a comma inside quotes", "\"ab,cd\"\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n"},
        {"blanks inside quotes", "\"  ab\"\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n"},
        {"a bare comma", "ab,cd\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n"},
        {"a quote inside", "a\"b\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n"},
        {"an empty quoted line", "\"\"\r\nB\r\n\"\"\r\nD\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        write_file("data/hs.DAT", bytes);
        const HighScoreTable loaded = load_high_scores();
        ASSERT_TRUE(save_high_scores(loaded).ok());
        EXPECT_EQ(load_high_scores(), loaded);
    }
    // A name whose scrambled form holds a comma stays one line.
    std::string comma = ",";
    descramble_text(comma, high_score_key);
    const HighScoreTable odd = {comma + "X", "B", "C", "D", "1", "2", "3", "4"};
    ASSERT_TRUE(save_high_scores(odd).ok());
    EXPECT_EQ(load_high_scores(), odd);
}

// A recording played back: its table is read and saved in memory, the file left as it is.
TEST_F(HighScoreFileTest, ATableKeptInMemoryLeavesTheFileAlone) {
    ASSERT_TRUE(save_high_scores(sample_table).ok());
    const std::string before = read_file("data/hs.DAT");
    const HighScoreTable recorded = {"REC", "", "", "", "40", "0", "0", "0"};
    high_scores_in_memory = {true, recorded};
    EXPECT_EQ(load_high_scores(), recorded);
    const HighScoreTable better = {"NEW", "REC", "", "", "90", "40", "0", "0"};
    ASSERT_TRUE(save_high_scores(better).ok());
    EXPECT_EQ(load_high_scores(), better);
    EXPECT_EQ(read_file("data/hs.DAT"), before);
    high_scores_in_memory = {};
    EXPECT_EQ(load_high_scores(), sample_table) << "back to the file";
}

}  // namespace
