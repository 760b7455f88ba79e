// SPDX-License-Identifier: MIT
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Checks block files, the pictures and palettes loaded from them, and the bitmap written as a
// screenshot. Tests build a file with encode_block_file, damage or extend it where needed, write
// it to a scratch directory, and load it into a buffer with load_block or onto the work page with
// load_block_to_page. The work page and the palette are shared state, so tests first set known
// values there to tell bytes that were loaded from bytes left alone.
class BlockFileTest : public PlatformTest {
protected:
    ScopedWorkDir dir;
};

// Steps of 3 modulo 256 give 1, 4, 7 and so on, repeating after 256 bytes. Neighbouring 320-byte
// rows therefore differ, by 960 modulo 256 = 192, and a picture shifted by a row would not compare
// equal.
std::vector<std::uint8_t> counting_bytes(std::size_t n, int start = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 3);
    return bytes;
}

void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write_file(name, std::string(bytes.begin(), bytes.end()));
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian. The top byte is cast before its shift because a value of 128 or more would
    // otherwise reach the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST_F(BlockFileTest, LoadIntoBufferReadsTheSmallestOfLengthRoomAndFile) {
    const std::vector<std::uint8_t> data = counting_bytes(10);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t room;
        std::size_t expected;
    };
    std::vector<std::uint8_t> cut_short = encode_block_file(data, 253);
    // Keeps the seven header bytes and 4 of the 10 data bytes, while the header still announces
    // 10.
    cut_short.resize(7 + 4);
    std::vector<std::uint8_t> longer_than_length = encode_block_file(data, 254);
    // This byte lies beyond the announced length, so it must not be read even though the buffer
    // has room for it.
    longer_than_length.push_back(99);
    const Case cases[] = {
        {"7-byte header, room for all", encode_block_file(data, 253), 20, 10},
        {"5-byte header, room for all", encode_block_file(data, 254), 20, 10},
        {"7-byte header, little room", encode_block_file(data, 253), 6, 6},
        {"file shorter than its length", cut_short, 20, 4},
        {"bytes after the data", longer_than_length, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes("sprites.spr", c.file);
        std::vector<std::uint8_t> buffer(c.room, 0xee);
        // The file was written in lower case; loading it in capitals checks that names match
        // regardless of case.
        const Result<std::size_t> read = load_block("SPRITES.SPR", buffer);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), c.expected);
        for (std::size_t i = 0; i < c.room; ++i) {
            // 0xee marks bytes the load must not touch: with room for 20 and 10 read, bytes 10 to
            // 19 keep it.
            ASSERT_EQ(buffer[i], i < c.expected ? data[i] : 0xee) << "byte " << i;
        }
    }
}

TEST_F(BlockFileTest, NoBlockFileFailsNamingTheFileAndLoadsNothing) {
    struct Case {
        std::vector<std::uint8_t> file;
        const char* says;
    };
    const Case cases[] = {
        {{}, "bad.bgr: the file is empty"},
        {{252, 1, 0, 0, 0, 1, 0, 9}, "bad.bgr: found no block header"},
        {{253, 0, 0}, "bad.bgr: found no block header"},
        {{254, 1}, "bad.bgr: found no block header"},
    };
    // A known fill makes a partial load visible: the page must still hold 7 after each refused
    // file.
    std::memset(work_page(), 7, page_bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        write_bytes("bad.bgr", c.file);
        std::vector<std::uint8_t> buffer(4, 0xee);
        const Result<std::size_t> read = load_block("bad.bgr", buffer);
        // rfind with position 0 tests for a prefix, so the message may go on after the expected
        // words.
        EXPECT_EQ(read.error().rfind(c.says, 0), 0u) << read.error();
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(4, 0xee));
        const Result<void> paged = load_block_to_page("bad.bgr");
        EXPECT_EQ(paged.error().rfind(c.says, 0), 0u) << paged.error();
        EXPECT_EQ(work_page()[0], 7);
    }
    std::filesystem::create_directory("folder.bgr");
    const std::pair<const char*, const char*> unreadable[] = {
        {"missing.bgr", "missing.bgr: cannot find the file"},
        {"folder.bgr", "folder.bgr: is a folder, expected a file"},
    };
    for (const auto& [name, says] : unreadable) {
        EXPECT_EQ(load_block_to_page(name).error(), says);
        EXPECT_EQ(work_page()[0], 7);
    }
}

TEST_F(BlockFileTest, PageLoadWithoutPaletteKeepsThePalette) {
    set_palette_entry(3, 0x003f3f3f);
    const std::vector<std::uint8_t> page = counting_bytes(page_bytes);
    // The folder and the name are both loaded in another case than they are written here.
    write_bytes("Graphic/PIC.bgr", encode_block_file(page, 253));
    ASSERT_TRUE(load_block_to_page("graphic/pic.BGR").ok());
    EXPECT_EQ(std::memcmp(work_page(), page.data(), page_bytes), 0);
    // The entry set before the load, 63 in each channel, still reads back as 254: a picture in a
    // 253 block leaves the palette alone.
    EXPECT_EQ(palette_color(3), (Rgb8{254, 254, 254}));
}

TEST_F(BlockFileTest, PageLoadWithPaletteBlockSetsAllEntriesAsTheyAre) {
    std::vector<std::uint8_t> file = encode_block_file(counting_bytes(page_bytes), 254);
    for (int i = 0; i < 256; ++i) {
        // Red, green, blue and a fourth byte that must be ignored, hence the odd 77. These are
        // full 8-bit values, unlike the six-bit ones of set_palette_entry: 255 stays 255 and does
        // not become 254.
        file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 255, 77});
    }
    write_bytes("pic.bgr", file);
    ASSERT_TRUE(load_block_to_page("pic.bgr").ok());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(palette_color(i), (Rgb8{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 255}))
            << "entry " << i;
    }
}

TEST_F(BlockFileTest, ShortPictureReplacesOnlyTheTopRows) {
    std::memset(work_page(), 7, page_bytes);
    // 74 rows of 320 are 23680 bytes, so row 74 is the first that must keep its fill.
    const std::vector<std::uint8_t> strip = counting_bytes(320 * 74);
    write_bytes("strip.bgr", encode_block_file(strip, 253));
    ASSERT_TRUE(load_block_to_page("strip.bgr").ok());
    EXPECT_EQ(std::memcmp(work_page(), strip.data(), strip.size()), 0);
    EXPECT_EQ(work_page()[320 * 74], 7);
    EXPECT_EQ(work_page()[page_bytes - 1], 7);
}

TEST_F(BlockFileTest, OverlongDataFillsOnePageAndTheRestReadsAsPalette) {
    // Only whole 4-byte entries count: 10 bytes after the page set entries 0 and 1.
    std::vector<std::uint8_t> data = counting_bytes(page_bytes);
    // The ten extra bytes are part of the block's own announced length, not appended behind it, so
    // the loader has to split the data at the page size itself.
    data.insert(data.end(), {10, 11, 12, 0, 20, 21, 22, 0, 30, 31});
    write_bytes("big.bgr", encode_block_file(data, 254));
    set_palette_entry(2, 0x00010101);
    ASSERT_TRUE(load_block_to_page("big.bgr").ok());
    EXPECT_EQ(std::memcmp(work_page(), data.data(), page_bytes), 0);
    EXPECT_EQ(palette_color(0), (Rgb8{10, 11, 12}));
    EXPECT_EQ(palette_color(1), (Rgb8{20, 21, 22}));
    // The bytes 30 and 31 are only half an entry, so entry 2 keeps the 1, 1, 1 set before the
    // load, which reads back as 4.
    EXPECT_EQ(palette_color(2), (Rgb8{4, 4, 4}));
}

TEST_F(BlockFileTest, ScreenshotHasTheExactBitmapLayout) {
    // Red is in the low byte, then green, then blue: 63, 0 and 21, which become 254, 0 and 84.
    set_palette_entry(5, 63 | 0 << 8 | 21 << 16);
    work_page()[199 * 320] = 5;  // bottom-left
    work_page()[0] = 6;          // top-left
    work_page()[319] = 8;        // top-right
    const std::vector<std::uint8_t> bmp = bmp_of_page(work_page_number());
    // 54 header bytes, 256 palette entries of 4 bytes and 320 x 200 pixels: 54 + 1024 + 64000. A
    // row of 320 is a multiple of 4 and needs no padding.
    ASSERT_EQ(bmp.size(), 65078u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 65078}, {6, 0}, {10, 1078}, {14, 40}, {18, 320}, {22, 200}, {26, 1 | 8 << 16},
        {30, 0}, {34, 64000}, {38, 2834}, {42, 2834}, {46, 256}, {50, 256}};
    for (const auto& [at, value] : fields) EXPECT_EQ(u32_at(bmp, at), value) << "offset " << at;
    EXPECT_EQ(u32_at(bmp, 54 + 4 * 5), 84u | 0u << 8 | 254u << 16) << "blue, green, red, 0";
    EXPECT_EQ(bmp[1078], 5) << "bottom row first";
    // The top row is stored last, 199 rows after the start of the pixels, so the top corners are
    // found there.
    EXPECT_EQ(bmp[1078 + 199 * 320], 6);
    EXPECT_EQ(bmp[1078 + 199 * 320 + 319], 8);

    ASSERT_TRUE(save_block("screenshot1.bmp").ok());
    const std::string file = read_file("screenshot1.bmp");
    // The saved file must match the bytes built in memory, so the layout checks above hold for it
    // too.
    EXPECT_EQ(file, std::string(bmp.begin(), bmp.end()));
}

}  // namespace
