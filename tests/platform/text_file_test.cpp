// SPDX-License-Identifier: MIT
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

class TextFileTest : public PlatformTest {
protected:
    ScopedWorkDir dir;
};

std::vector<std::int32_t> int_fields(const std::string& bytes, int count) {
    write_file("f.txt", bytes);
    TextReader file = open_text_read("f.txt");
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(read_int_field(file));
    return out;
}

std::vector<std::string> text_fields(const std::string& bytes, int count) {
    write_file("f.txt", bytes);
    TextReader file = open_text_read("f.txt");
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(read_text_field(file));
    return out;
}

TEST_F(TextFileTest, IntFields) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::int32_t> fields;
    };
    const Case cases[] = {
        {"commas, line ends, junk after digits", " 7, -3\r\n12abc\n", {7, -3, 12, 0}},
        {"decimal point", "1.9,+4", {1, 4, 0}},
        {"empty fields", "1,,2", {1, 0, 2}},
        {"a blank ends a field", "1 2\t3", {1, 2, 3}},
        {"lone carriage return and line feed", "5\r6\n7\r\n8", {5, 6, 7, 8}},
        {"quotes dropped, commas inside kept", "\"12\",\"3,4\"", {12, 3, 0}},
        {"later quote is ordinary", "4\"5,6", {4, 6, 0}},
        {"limit of 11 characters", "123456789012345", {2147483647, 2345, 0}},
        {"a full field leaves its comma to the next", "-2147483648,2147483647", {-2147483647 - 1, 0, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int_fields(c.bytes, static_cast<int>(c.fields.size())), c.fields);
    }
}

TEST_F(TextFileTest, TextFields) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"quoted comma and blanks", "\"A, B\" ,next\r\n", {"A, B", "next", ""}},
        {"inner and trailing blanks kept", "AB CD ,x", {"AB CD ", "x"}},
        {"quote then line end pair", "\"q\"  \r\nr", {"q", "r"}},
        {"later quote is ordinary", "ab\"c,d", {"ab\"c", "d"}},
        {"leading blanks and empty lines skipped", "  \r\n\n\t x", {"x", ""}},
        {"line end inside quotes ends the field", "\"a\nb\"", {"a", "b\""}},
        {"limit of 1024 characters", std::string(1030, 'a') + ",b",
         {std::string(1024, 'a'), "aaaaaa", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_fields(c.bytes, static_cast<int>(c.fields.size())), c.fields);
    }
}

TEST_F(TextFileTest, MissingFileReadsAsEmptyFields) {
    TextReader file = open_text_read("nothing.dat");
    EXPECT_EQ(read_int_field(file), 0);
    EXPECT_EQ(read_text_field(file), "");
}

TEST_F(TextFileTest, NamesMatchWithoutRegardToCase) {
    write_file("Data/Level1map.DAT", "x");
    struct Case {
        const char* asked;
        const char* resolved;
    };
    const Case cases[] = {
        {"data/level1map.dat", "Data/Level1map.DAT"},
        {"DATA/LEVEL1MAP.DAT", "Data/Level1map.DAT"},
        {"data/hs.DAT", "Data/hs.DAT"},        // new file in the existing folder
        {"new/Sub/x.txt", "new/Sub/x.txt"},    // nothing matches: spelling kept
        {"./data//level1map.dat", "./Data/Level1map.DAT"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.asked), c.resolved) << c.asked;
    TextReader file = open_text_read("DATA/level1MAP.dat");
    EXPECT_EQ(read_text_field(file), "x");
}

TEST_F(TextFileTest, WriteEndsLinesWithCrLfAndReplacesTheFile) {
    write_file("Data/hs.DAT", "old contents");
    TextWriter file = open_text_write("data/hs.dat");
    write_text_line(file, "first");
    write_text_line(file, "");
    ASSERT_TRUE(close_text_write(file).ok());
    EXPECT_EQ(read_file("Data/hs.DAT"), "first\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists("data"));
    EXPECT_FALSE(std::filesystem::exists("Data/hs.DAT.tmp"));
}

TEST_F(TextFileTest, FailedWriteLeavesTheOldFileWhole) {
    write_file("data/hs.DAT", "old contents");
    std::filesystem::create_directory("data/hs.DAT.tmp");  // the new file cannot be made
    TextWriter file = open_text_write("data/hs.DAT");
    write_text_line(file, "new");
    EXPECT_FALSE(close_text_write(file).ok());
    EXPECT_EQ(read_file("data/hs.DAT"), "old contents");

    TextWriter nowhere = open_text_write("no/such/folder/hs.DAT");
    write_text_line(nowhere, "new");
    EXPECT_FALSE(close_text_write(nowhere).ok());
}

}  // namespace
