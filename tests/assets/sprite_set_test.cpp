// SPDX-License-Identifier: MIT
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "assets/font_text.h"
#include "assets/sprite_set.h"
#include "platform/program.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Checks sprite sets, palettes and font text by writing small files into a scratch directory and
// loading them back. image_record makes one image, sprite_file packs images into a block file, and
// load_from or font_of turns that file into a SpriteSet. load_from goes through read_sprite_set
// and accepts partial data, while the failure tests call load_sprite_set and load_palette, which
// end the program by throwing ProgramEnd; end_message catches that and hands back its text. The
// drawing tests read the shared work page, so they clear it before they draw.
std::vector<std::uint8_t> image_record(int width, int height, std::uint8_t colour) {
    // The fill comes before the header, which then overwrites the start of the record; the pixels
    // from byte 4 on keep the colour.
    std::vector<std::uint8_t> record(image_record_bytes(width, height), colour);
    write_image_header(record.data(), width, height);
    return record;
}

void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write_file(name, std::string(bytes.begin(), bytes.end()));
}

// A fresh platform in an empty working directory.
class TempDirTest : public PlatformTest {
protected:
    // As a member it is built before SetUp and the test body run, and destroyed after TearDown, so
    // a file written in a test lands in the scratch directory.
    ScopedWorkDir dir_;
};

SpriteSet load_from(const std::vector<std::uint8_t>& file_bytes) {
    write_bytes("set.spr", file_bytes);
    SpriteSet set;
    set.file_name = "set.spr";
    (void)read_sprite_set(set);  // what a short file still gives is checked by the callers
    return set;
}

// The message a load ended the program with; empty when it did not end it.
std::string end_message(const std::function<void()>& load) {
    // If load returns normally the result is the empty string, which then fails the caller's
    // comparison with the expected message.
    try {
        load();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
        return end.message;
    }
    return {};
}

std::vector<std::uint8_t> sprite_file(const std::vector<std::vector<std::uint8_t>>& records) {
    const std::vector<std::uint8_t> data = encode_sprite_data(records);
    // 253 selects the seven-byte block header, so two padded 3 x 3 records make a file of 7 + 28 =
    // 35 bytes.
    return encode_block_file(data, 253);
}

class SpriteSetTest : public TempDirTest {};

TEST_F(SpriteSetTest, IndexWalkFindsPaddedRecords) {
    // Two 3 x 3 records: 13 bytes each, padded to 14 (7 words).
    const SpriteSet set = load_from(sprite_file({image_record(3, 3, 5), image_record(3, 3, 6)}));
    EXPECT_EQ(set.word_count, 14u);
    EXPECT_EQ(set.frame_offsets, (std::vector<std::uint32_t>{0, 7}));
    // Byte 4 is the first pixel after the four header bytes; its 6 proves that frame 1 is the
    // second record and not a misread filler byte.
    EXPECT_EQ(frame_image(set, 1)[4], 6);
    EXPECT_EQ(frame_image(set, 2), nullptr);
}

TEST_F(SpriteSetTest, EvenRecordTakesNoFiller) {
    const SpriteSet set = load_from(sprite_file({image_record(2, 2, 1), image_record(1, 1, 2)}));
    // A 2 x 2 record takes 4 + 4 = 8 bytes, exactly 4 words, so the next one starts at word 4.
    // Filler added regardless of parity would push it to 5.
    EXPECT_EQ(set.frame_offsets, (std::vector<std::uint32_t>{0, 4}));
}

TEST_F(SpriteSetTest, ShortFilesYieldTheCompleteRecordsOnly) {
    struct Case {
        const char* name;
        int cut_bytes;  // removed from the end of a two-record 3 x 3 file
        std::uint32_t words;
        std::size_t frames;
    };
    const Case cases[] = {
        {"whole file", 0, 14, 2},
        {"odd length: last byte ignored", -1, 14, 2},  // one extra byte appended
        {"cut inside the second record", 3, 12, 1},
        {"header only", 28, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = sprite_file({image_record(3, 3, 5), image_record(3, 3, 6)});
        // A negative cut appends one byte instead; it makes no whole word, so the count stays at
        // 14.
        if (c.cut_bytes < 0) file.push_back(9);
        else file.resize(file.size() - c.cut_bytes);
        const SpriteSet set = load_from(file);
        EXPECT_EQ(set.word_count, c.words);
        EXPECT_EQ(set.frame_offsets.size(), c.frames);
    }
}

TEST_F(SpriteSetTest, ReloadReplacesTheFrames) {
    SpriteSet set = load_from(sprite_file({image_record(3, 3, 5), image_record(3, 3, 6)}));
    write_bytes("other.spr", sprite_file({image_record(4, 2, 7)}));
    set.file_name = "other.spr";
    load_sprite_set(set);
    // Frames appended to the two already there would give 3, so a count of 1 shows that the old
    // index was dropped.
    ASSERT_EQ(frame_count(set), 1);
    EXPECT_EQ(image_width(frame_image(set, 0)), 4);
}

TEST_F(SpriteSetTest, AnUnusableFileEndsTheProgramNamingItAndWhatIsWrong) {
    write_bytes("empty.spr", {});
    // A block header with no records behind it: the file is not empty, yet there is no image to
    // find, which needs a message of its own.
    write_bytes("header.spr", sprite_file({}));
    std::filesystem::create_directory("folder.spr");
    const std::pair<const char*, const char*> cases[] = {
        {"absent.spr", "absent.spr: cannot find the file"},
        {"empty.spr", "empty.spr: the file is empty"},
        {"header.spr", "header.spr: holds no whole image, the file is too short"},
        {"folder.spr", "folder.spr: is a folder, expected a file"},
    };
    for (const auto& [name, says] : cases) {
        SpriteSet set;
        set.file_name = name;
        EXPECT_EQ(end_message([&] { load_sprite_set(set); }), says);
    }
}

class PaletteTest : public TempDirTest {};

TEST_F(PaletteTest, EntriesUseTheLowSixBitsOfEachByte) {
    // Two bytes more than the 1024 that 256 four-byte entries take, so surplus bytes at the end
    // must do no harm.
    std::vector<std::uint8_t> file(1026, 0);
    file[0] = 63;  // entry 0: brightest red
    file[4] = 255;  // entry 1: 255 counts as 63, 64 as 0
    file[5] = 64;
    // Entry 255 starts at byte 1020, and offset 2 in an entry is blue; the stored 21 comes back as
    // 84.
    file[4 * 255 + 2] = 21;
    write_bytes("TEST.PAL", file);
    load_palette("TEST.PAL");
    EXPECT_EQ(palette_color(0), (Rgb8{254, 0, 0}));
    EXPECT_EQ(palette_color(1), (Rgb8{254, 0, 0}));
    EXPECT_EQ(palette_color(255), (Rgb8{0, 0, 84}));
}

TEST_F(PaletteTest, MissingBytesTurnEntriesBlack) {
    std::vector<std::uint8_t> file(1024, 40);
    write_bytes("FULL.PAL", file);
    // The full palette goes in first so that entry 128 holds a colour. Its black afterwards must
    // then come from the short load and not from the starting state.
    load_palette("FULL.PAL");
    // 512 bytes are 128 entries, so 127 is the last one with data and 128 the first without.
    file.resize(512);
    write_bytes("HALF.PAL", file);
    load_palette("HALF.PAL");
    EXPECT_NE(palette_color(127), (Rgb8{0, 0, 0}));
    EXPECT_EQ(palette_color(128), (Rgb8{0, 0, 0}));
}

TEST_F(PaletteTest, AMissingOrEmptyPaletteEndsTheProgramNamingIt) {
    write_bytes("EMPTY.PAL", {});
    EXPECT_EQ(end_message([] { load_palette("NOWHERE.PAL"); }), "NOWHERE.PAL: cannot find the file");
    EXPECT_EQ(end_message([] { load_palette("EMPTY.PAL"); }), "EMPTY.PAL: the file is empty, expected 1024 bytes of palette");
}

class FontTextTest : public TempDirTest {
protected:
    // Glyph of code 32 + i has the given size; every glyph is opaque colour 7.
    SpriteSet font_of(const std::vector<std::pair<int, int>>& sizes) {
        std::vector<std::vector<std::uint8_t>> records;
        for (auto [w, h] : sizes) records.push_back(image_record(w, h, 7));
        write_bytes("font.fnt", sprite_file(records));
        SpriteSet font;
        font.file_name = "font.fnt";
        load_sprite_set(font);
        return font;
    }
};

// The advance is the record size, header included, divided by 8 and rounded with halves to even,
// whatever the glyph's height. 5 x 8 gives 44 / 8 = 5.5, so 6; 6 x 8 gives 6.5, also 6; 7 x 8
// gives 7.5, so 8; 4 x 7 gives 32 / 8 = 4.
TEST_F(FontTextTest, AdvanceComesFromTheStoredRecordSize) {
    const SpriteSet font = font_of({{5, 8}, {6, 8}, {7, 8}, {4, 7}});
    EXPECT_EQ(glyph_advance(font, 32), 6);
    EXPECT_EQ(glyph_advance(font, 33), 6);
    EXPECT_EQ(glyph_advance(font, 34), 8);
    EXPECT_EQ(glyph_advance(font, 35), 4);
}

TEST_F(FontTextTest, CentredLineStartsAtHalfTheRestRoundedDown) {
    // Advances: ' ' 1 x 8 -> 2 (12 / 8 = 1.5), '!' 100 x 8 -> 100 (100.5, halves to even),
    // '"' 2 x 4 -> 2, '#' 1 x 4 -> 1.
    const SpriteSet font = font_of({{1, 8}, {100, 8}, {2, 4}, {1, 4}});
    clear_screen();
    const int end = draw_text(centre_text, 10, "!#", font);  // 101 wide: (320 - 101) / 2 = 109.5
    // draw_text returns the x position after the last advance, here 210.
    EXPECT_EQ(end, 109 + 101);
    EXPECT_EQ(work_page()[10 * screen_width + 109], 7);
    EXPECT_EQ(work_page()[10 * screen_width + 108], 0);
    // An empty line has width 0, so its start and its end are both the middle, 320 / 2.
    EXPECT_EQ(draw_text(centre_text, 10, "", font), 160);
}

TEST_F(FontTextTest, GlyphsLeftOfTheScreenAreClipped) {
    const SpriteSet font = font_of({{1, 8}, {100, 8}});
    clear_screen();
    const int end = draw_text(centre_text, 0, "!!!!", font);  // 400 wide: starts at -40
    // The clipped part still counts towards the returned position, 360, which is itself past the
    // right edge.
    EXPECT_EQ(end, -40 + 400);
    // The first glyph covers x from -40 to 59, so column 0 shows its inside; a glyph dropped whole
    // for starting off screen would leave 0 here until the second one.
    EXPECT_EQ(work_page()[0], 7);
}

}  // namespace
