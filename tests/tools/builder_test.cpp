// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/sprite_set.h"
#include "content.h"
#include "palette_source.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sprite_sheet.h"
#include "support/test_support.h"

namespace {

// Two small ramps to name colours by.
const char* const test_palette =
    "range 0 31\n"
    "entry black 0  0 0 0\n"
    "ramp red 1   20 0 0, 40 0 0, 63 0 0\n"
    "ramp blue 4   0 0 20, 0 0 40, 0 0 63\n";

// Gives black as 0, red.0 to red.2 as 1 to 3 and blue.0 to blue.2 as 4 to 6. The source is named
// "pal", which is why messages about clashes with it cite pal:1 or pal:3.
Palette make_palette() {
    Palette palette;
    parse_palette_source(source_from_string(test_palette, "pal"), palette);
    return palette;
}

// Parses and finishes in one go, so copied and mirrored frames have their pixels on return. A
// SourceError passes through to the caller.
SheetLibrary parse_sheet(const std::string& text) {
    const Palette palette = make_palette();
    SheetLibrary sheets;
    parse_sheet_source(source_from_string(text, "sheet"), palette, sheets);
    finish_sheets(sheets);
    return sheets;
}

// The error message of running f, or "" when it does not fail.
template <typename F>
std::string error_of(F f) {
    // Only SourceError becomes text. Any other exception leaves the function and fails the test.
    try {
        f();
    } catch (const SourceError& error) {
        return error.what();
    }
    return "";
}

// One bad source and the error it must give. text is a std::string because some cases are put
// together at run time; the other fields point to literals.
struct MalformedCase {
    const char* name;
    const char* kind;  // "palette", "sheet" or "picture"
    std::string text;
    const char* where;  // the file and line the message must start with
    const char* what;   // a part of the message
};

// GoogleTest uses this to print a parameter, so a failure shows the case name and not the source
// text, which can run to hundreds of lines.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedSource : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSource, FailsNamingFileAndLine) {
    const MalformedCase& c = GetParam();
    const std::string message = error_of([&] {
        const std::string kind = c.kind;
        if (kind == "palette") {
            // Starting from a filled palette lets the second source clash with an earlier one, in
            // its range or in a name.
            Palette palette = make_palette();
            parse_palette_source(source_from_string(c.text, "more.palette"), palette);
        } else if (kind == "sheet") {
            parse_sheet(c.text);
        } else {
            // Any other kind also turns every sheet into file bytes, because the size limit
            // concerns the written form and not the text.
            Palette palette = make_palette();
            SheetLibrary sheets;
            parse_sheet_source(source_from_string(c.text, "sheet"), palette, sheets);
            finish_sheets(sheets);
            for (const auto& [name, sheet] : sheets) sprite_file_bytes(sheet);
        }
    });
    // The added colon keeps sheet:1 from matching sheet:12. An empty message, meaning that nothing
    // failed, does not pass either.
    EXPECT_TRUE(message.starts_with(std::string(c.where) + ": ")) << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << message;
}

// These are two lines, so text appended to it starts at sheet:3. In RowOfOtherWidth the frame line
// is 3, the first row 4 and the short row 5, the line the message must name.
const std::string sheet_head = "sprite-file T.spr\nlegend r=red.2 b=blue.0\n";

INSTANTIATE_TEST_SUITE_P(
    Builder, MalformedSource,
    ::testing::Values(
        MalformedCase{"ComponentAbove63", "palette", "range 32 40\n\nentry x 32  1 64 0\n", "more.palette:3",
                      "found '64', expected a green component from 0 to 63"},
        MalformedCase{"EntryOutsideRange", "palette", "range 32 40\nramp x 40  1 1 1, 2 2 2\n", "more.palette:2",
                      "entries 40-41 lie outside this file's range 32-40"},
        MalformedCase{"RangeOverlapsAnotherFile", "palette", "# mine\nrange 30 40\n", "more.palette:2",
                      "overlaps the range 0-31 of pal:1"},
        MalformedCase{"NameTakenInAnotherFile", "palette", "range 32 40\nentry red 32  1 1 1\n", "more.palette:2",
                      "'red' is already used at pal:3"},
        MalformedCase{"EntryBeforeRange", "palette", "entry x 32  1 1 1\n", "more.palette:1",
                      "expected 'range FIRST LAST' first"},
        MalformedCase{"TwoColoursInARampGroup", "palette", "range 32 40\nramp x 32  1 1 1 2 2 2\n",
                      "more.palette:2", "found 6 numbers for a colour, expected three"},
        MalformedCase{"RowOfOtherWidth", "sheet", sheet_head + "frame 1\nrr.\nrr\n", "sheet:5",
                      "found a row of 2 pixels, expected 3"},
        MalformedCase{"CharacterNotInLegend", "sheet", sheet_head + "frame 1\nrrq\n", "sheet:4",
                      "found 'q' in column 3, expected a character of the legend"},
        MalformedCase{"UnknownColourName", "sheet", "sprite-file T.spr\nlegend g=green.1\n", "sheet:2",
                      "found the colour 'green.1'"},
        MalformedCase{"ShadeBeyondRamp", "sheet", "sprite-file T.spr\nlegend g=red.3\n", "sheet:2",
                      "expected a shade of red from 0 to 2"},
        MalformedCase{"FrameGivenTwice", "sheet", sheet_head + "frame 1\nr\n\nframe 1\nb\n", "sheet:6",
                      "frame 1 of T.spr is already given at sheet:3"},
        MalformedCase{"FrameMissing", "sheet", sheet_head + "frame 1\nr\n\nframe 3\nb\n", "sheet:6",
                      "frame 2 is missing"},
        MalformedCase{"CopyOfMissingFrame", "sheet", sheet_head + "frame 1\nr\n\nframe 2 mirror 4\n", "sheet:6",
                      "found frame 4, expected a frame that T.spr has"},
        MalformedCase{"CopiesInALoop", "sheet", sheet_head + "frame 1 copy 2\nframe 2 copy 1\n", "sheet:4",
                      "loop of copies"},
        MalformedCase{"FrameWithoutGrid", "sheet", sheet_head + "frame 1\n\nr\n", "sheet:3", "found no grid"},
        MalformedCase{"DataOver65535Bytes", "sprite file",
                      "sprite-file Big.spr\nlegend r=red.2\nframe 1\n" + std::string(200, 'r') + "\n\nframe 2 copy 1\n" +
                          [] {
                              std::string copies;
                              // Together with frames 1 and 2 this makes 330 frames of 200 pixels,
                              // 66000 bytes of pixels alone, which is over the limit although the
                              // source draws only one row.
                              for (int f = 3; f <= 330; ++f) copies += "frame " + std::to_string(f) + " copy 1\n";
                              return copies;
                          }(),
                      "sheet:1", "expected at most 65535"}),
    [](const ::testing::TestParamInfo<MalformedCase>& test) { return std::string(test.param.name); });

// This goes through load_content, which reads a folder, so the test builds a small one with a
// palette and a single picture whose row is one pixel short.
TEST(Builder, PictureRowsMustBeScreenWide) {
    Palette palette = make_palette();
    const std::string text = "picture Graphic/P.bgr\nlegend r=red.1\nrows\n" + std::string(319, 'r') + "\n";
    const std::string message = error_of([&] {
        // The path is absolute, so the working directory does not matter. The folder has a fixed
        // name and is removed whether or not the load throws.
        std::filesystem::path root = std::filesystem::temp_directory_path() / "tuvak_builder_picture_test";
        std::filesystem::create_directories(root / "palette");
        write_file(root / "palette" / "test.palette", test_palette);
        write_file(root / "p.picture", text);
        const auto remove = [&] { std::filesystem::remove_all(root); };
        try {
            load_content(root);
        } catch (...) {
            // The folder is removed before the exception goes on, and rethrowing keeps its type,
            // so error_of still receives the SourceError.
            remove();
            throw;
        }
        remove();
    });
    EXPECT_NE(message.find("p.picture:3: found rows of 319 pixels, expected 320"), std::string::npos) << message;
}

// A sheet written by the builder and read by the game's loader gives back the same pixels:
// odd and even record sizes (filler bytes), a mirror and a copy.
class SheetRoundTrip : public PlatformTest {
protected:
    // t.spr is written here and disappears with the directory.
    ScopedWorkDir dir_;
};

TEST_F(SheetRoundTrip, LoaderSeesTheDrawnPixels) {
    // The frames hold 9, 4 and 7 pixels, then a mirror of frame 1 and a copy of frame 2. The
    // second legend line adds x for the frame after it while r and b stay valid.
    const SheetLibrary sheets = parse_sheet(sheet_head +
                                            "frame 1 three by three\nr.b\n.rr\nbbb\n\n"
                                            "frame 2 two by two\nrb\n.r\n\n"
                                            "legend x=blue.2\nframe 3 one row\nxr.rbx.\n\n"
                                            "frame 4 mirror 1\nframe 5 copy 2\n");
    const SpriteSheet& sheet = sheets.at("T.spr");
    const std::vector<std::uint8_t> bytes = sprite_file_bytes(sheet);
    write_file("t.spr", std::string(bytes.begin(), bytes.end()));
    SpriteSet set;
    set.file_name = "t.spr";
    load_sprite_set(set);
    // The loop reads five frames by index, so a different count has to stop the test first.
    ASSERT_EQ(frame_count(set), 5);
    // Colour numbers: red.2 is 3, blue.0 is 4, blue.2 is 6.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {3, 0, 4, 0, 3, 3, 4, 4, 4}, {3, 4, 0, 3}, {6, 3, 0, 3, 4, 6, 0}, {4, 0, 3, 3, 3, 0, 4, 4, 4}, {3, 4, 0, 3}};
    // Heights follow from these: frame 3 has 7 pixels at width 7 and so one row, frame 1 has 9 at
    // width 3 and so three.
    const int widths[] = {3, 2, 7, 3, 2};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("frame index " + std::to_string(k));
        const std::uint8_t* image = frame_image(set, k);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image_width(image), widths[k]);
        EXPECT_EQ(image_height(image), static_cast<int>(expected[k].size()) / widths[k]);
        // The pixels begin four bytes into the image and run row by row, with 0 where the drawing
        // has a dot.
        EXPECT_EQ(std::vector<std::uint8_t>(image + 4, image + 4 + expected[k].size()), expected[k]);
        // The loaded set counts frames from 0 but the sheet from 1, hence k + 1. Checking both
        // sides shows that the mirror and the copy are already resolved in the sheet, not only in
        // the file.
        const Frame& frame = sheet.frames.at(k + 1);
        EXPECT_EQ(frame.pixels, expected[k]);
    }
}

TEST(Builder, BrightPaletteIsBrighterEntryByEntry) {
    const Content content = load_content(std::filesystem::path(TUVAK_SOURCE_DIR) / "content");
    const std::vector<std::uint8_t> normal = palette_file_bytes(content.palette, false);
    const std::vector<std::uint8_t> bright = palette_file_bytes(content.palette, true);
    // 256 entries of four bytes each. The size is asserted because the loop indexes both vectors
    // up to 1023.
    ASSERT_EQ(normal.size(), 1024u);
    ASSERT_EQ(bright.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i / 4) + " byte " + std::to_string(i % 4));
        // The fourth byte of an entry carries no colour and stays 0.
        if (i % 4 == 3) {
            EXPECT_EQ(bright[i], 0);
        } else if (normal[i] == 0 || normal[i] == 63) {
            EXPECT_EQ(bright[i], normal[i]);
        } else {
            EXPECT_GT(bright[i], normal[i]);
            EXPECT_LE(bright[i], 63);
        }
    }
}

TEST(Builder, GradientRunsEvenlyFromEndToEnd) {
    // The palette starts empty because make_palette already claims entries 0 to 31, which would
    // overlap this range.
    Palette palette;
    parse_palette_source(source_from_string("range 0 9\ngradient g 2 4  0 10 63 -> 63 40 0\n", "pal"), palette);
    // Four entries make three steps: red rises by 21, green by 10 and blue falls by 21 at each,
    // and both end colours are hit exactly.
    EXPECT_EQ(palette.entries[2], (Rgb6{0, 10, 63}));
    EXPECT_EQ(palette.entries[3], (Rgb6{21, 20, 42}));
    EXPECT_EQ(palette.entries[4], (Rgb6{42, 30, 21}));
    EXPECT_EQ(palette.entries[5], (Rgb6{63, 40, 0}));
    // Shades count from 0, so g.3 is entry 2 + 3 = 5.
    EXPECT_EQ(colour_index(palette, "g.3", {}), 5);
}

}  // namespace

// A lit mirror faces the other way but keeps its light on the upper left: each ramp's lit
// shades stay where the drawn frame has them, outlines and other ramps are mirrored.
TEST(LitMirror, KeepsTheLightOnTheLeft) {
    const Palette palette = make_palette();
    SheetLibrary sheets;
    // a: red.0 (outline), b: red.1, c: red.2 (lit), x: blue.2, an eye on the right.
    parse_sheet_source(source_from_string("sprite-file T.spr\nlegend a=red.0 b=red.1 c=red.2 x=blue.2\n"
                                          "frame 1 facing right\naaaa.\nacbxa\nacbba\naaaa.\n\n"
                                          "frame 2 lit-mirror 1\n",
                                          "sheet"),
                       palette, sheets);
    // The palette is passed along here because a lit mirror has to know which colours belong to
    // the same ramp.
    finish_sheets(sheets, palette);
    // The third row, acbba, would mirror to abbca, but b and c are both red, so the drawn order
    // stays and gives 1 3 2 2 1. In the second row, acbxa, the blue eye lands on the lit pixel's
    // place, so that row comes out as the plain mirror, axbca.
    const Frame& lit = sheets.at("T.spr").frames.at(2);
    // Colour numbers: red.0 1, red.1 2, red.2 3, blue.2 6.
    const std::vector<std::uint8_t> expected = {0, 1, 1, 1, 1,  //
                                                1, 6, 2, 3, 1,  // the eye mirrored; under the eye's old place, as mirrored
                                                1, 3, 2, 2, 1,  // the lit shade back on the left
                                                0, 1, 1, 1, 1};
    EXPECT_EQ(lit.pixels, expected);
}
