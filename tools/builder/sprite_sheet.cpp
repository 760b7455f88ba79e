// SPDX-License-Identifier: MIT
#include "sprite_sheet.h"

#include <algorithm>

#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"

namespace {

// Builds sprite sheets from text in three steps that must run in order: parse_sheet_source
// collects frames in the library, finish_sheets replaces copies and mirrors by real pixels and
// checks the numbering, and sprite_file_bytes encodes one sheet. Until the second step a copy is
// only a reference with no size or pixels. Errors throw through fail_at, so a library may be left
// partly filled.
constexpr int max_frame_width = 320;
constexpr int max_frame_height = 200;

// A blank would split the legend line into words and '#' would start a comment, so neither can be
// a legend character. Bytes above 126 fail whether char is signed or not.
bool is_legend_char(char c) { return c > ' ' && c < 127 && c != '#'; }

// "glyph A" is the frame of the font glyph of that character: code c is frame c - 31.
int parse_frame_spec(const std::string& keyword, const std::string& word, const SourcePos& at) {
    if (keyword == "frame") return parse_int(word, 1, max_sprite_frames, at, "a frame number");
    // A single character stands for itself, even a digit: "7" is code 55 and so frame 24. A blank
    // or '#' never arrives as a word, so those need their codes: 32 gives frame 1, 35 gives frame
    // 4.
    if (word.size() == 1 && word[0] >= 32 && word[0] < 127) return word[0] - 31;
    return parse_int(word, 32, 255, at, "one character or a character code") - 31;
}

void add_frame(SpriteSheet& sheet, int number, Frame frame, const SourcePos& at) {
    // The sheet may already hold frames from an earlier source, so this also catches duplicates
    // across files.
    if (const auto it = sheet.frames.find(number); it != sheet.frames.end()) {
        fail_at(at, "frame " + std::to_string(number) + " of " + sheet.name + " is already given at " +
                        describe(it->second.at));
    }
    frame.at = at;
    sheet.frames.emplace(number, std::move(frame));
}

// Starts from a full copy so that size and flags carry over. A drawn source has copy_of 0, which
// marks the result as resolved too. In a row 4 wide, x 0 takes the pixel at x 3.
Frame mirror_of(const Frame& frame) {
    Frame out = frame;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            out.pixels[static_cast<std::size_t>(y) * frame.width + x] = frame.pixel(frame.width - 1 - x, y);
        }
    }
    return out;
}

// The mirror of a frame lit from the upper left like the frame itself: each pixel keeps the
// ramp that the mirror puts there, but takes its shade from the same place in the frame,
// where the light falls as it should, when that place holds a lit shade of the same ramp.
// Outlines (shade 0) and parts of other ramps stay as mirrored.
Frame lit_mirror_of(const Frame& frame, const Palette& palette) {
    // Maps each palette entry to its ramp, or null when it has none. Two entries belong to the
    // same ramp when their pointers are equal.
    std::array<const ColourName*, 256> ramp_of{};
    for (const auto& [name, colour] : palette.names) {
        if (!colour.is_ramp) continue;
        for (int k = 0; k < colour.count; ++k) ramp_of[static_cast<std::size_t>(colour.first + k)] = &colour;
    }
    Frame out = mirror_of(frame);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t mirrored = out.pixel(x, y);
            const std::uint8_t here = frame.pixel(x, y);
            const ColourName* ramp = ramp_of[mirrored];
            // For a ramp starting at 16, a mirrored 18 over an original 20 becomes 20. Over an
            // original 16, the outline, it stays 18, and a mirrored 16 is never changed.
            if (mirrored == 0 || ramp == nullptr || mirrored == ramp->first) continue;
            if (ramp_of[here] == ramp && here != ramp->first) out.pixels[static_cast<std::size_t>(y) * frame.width + x] = here;
        }
    }
    return out;
}

}  // namespace

Legend default_legend() {
    Legend legend;
    legend.fill(-1);
    legend['.'] = 0;
    return legend;
}

void add_legend_words(const std::vector<std::string>& words, const Palette& palette, const SourcePos& at,
                      Legend& legend) {
    // legend C=colour C=colour ...
    if (words.size() < 2) fail_at(at, "expected 'legend C=colour ...'");
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string& pair = words[w];
        // The size test comes first so that pair[1] exists; it also rejects "A=" with no colour
        // after it.
        if (pair.size() < 3 || pair[1] != '=' || !is_legend_char(pair[0])) {
            fail_at(at, "found '" + pair + "', expected C=colour with one character C (not '#')");
        }
        if (pair[0] == '.') fail_at(at, "found '.' in the legend; '.' is always colour 0, transparent");
        // Later entries replace earlier ones for the same character, and several legend lines add
        // up. The cast keeps the index from going negative where char is signed.
        legend[static_cast<unsigned char>(pair[0])] = colour_index(palette, pair.substr(2), at);
    }
}

// With the keyword on index 4 and rows on 5 to 7, i ends at 7 and the caller's own ++i moves to
// the line after the grid. Rows do not pass through strip_comment, so '#' is looked up like any
// other character, and so are leading blanks.
Frame read_grid(const SourceText& source, std::size_t& i, const Legend& legend, int max_width, int max_height) {
    Frame frame;
    while (i + 1 < source.lines.size()) {
        std::string_view row = source.lines[i + 1];
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.remove_suffix(1);
        if (row.empty()) break;
        ++i;
        const SourcePos at = source.pos(i);
        // The height grows only after a row is complete, so 0 here means the first row, which sets
        // the width for the rest.
        if (frame.height == 0) {
            frame.width = static_cast<int>(row.size());
            if (frame.width > max_width) {
                fail_at(at, "found a row of " + std::to_string(frame.width) + " pixels, expected at most " +
                                std::to_string(max_width));
            }
        } else if (static_cast<int>(row.size()) != frame.width) {
            fail_at(at, "found a row of " + std::to_string(row.size()) + " pixels, expected " +
                            std::to_string(frame.width) + " like the frame's first row");
        }
        for (std::size_t x = 0; x < row.size(); ++x) {
            const int colour = legend[static_cast<unsigned char>(row[x])];
            if (colour < 0) {
                fail_at(at, "found '" + std::string(1, row[x]) + "' in column " + std::to_string(x + 1) +
                                ", expected a character of the legend");
            }
            frame.pixels.push_back(static_cast<std::uint8_t>(colour));
        }
        if (++frame.height > max_height) {
            fail_at(at, "found more than " + std::to_string(max_height) + " rows, expected a blank line");
        }
    }
    // No row was taken, so i still points at the line that announced the grid.
    if (frame.height == 0) fail_at(source.pos(i), "found no grid, expected the frame's rows on the next lines");
    return frame;
}

void parse_sheet_source(const SourceText& source, const Palette& palette, SheetLibrary& sheets) {
    SpriteSheet* sheet = nullptr;
    // The legend starts afresh for each source and applies to the grids below it, so a legend line
    // must come before the frames that use it.
    Legend legend = default_legend();
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const SourcePos at = source.pos(i);
        const auto words = split_words(strip_comment(source.lines[i]));
        if (words.empty()) continue;
        const std::string& keyword = words[0];
        if (keyword == "sprite-file" || keyword == "art-sheet") {
            if (sheet != nullptr) fail_at(at, "found a second '" + keyword + "', expected one per file");
            if (words.size() != 2) fail_at(at, "expected '" + keyword + " NAME'");
            const bool shipped = keyword == "sprite-file";
            // try_emplace leaves an existing sheet alone, so several sources can add frames to one
            // sheet, and its position stays that of the first. Both must agree on whether it is
            // shipped.
            auto [it, added] = sheets.try_emplace(words[1], SpriteSheet{words[1], shipped, at, {}});
            if (!added && it->second.shipped != shipped) {
                fail_at(at, "'" + words[1] + "' is named differently at " + describe(it->second.at));
            }
            // Map elements do not move when others are added, so this pointer stays valid.
            sheet = &it->second;
            continue;
        }
        if (sheet == nullptr) fail_at(at, "found '" + keyword + "', expected 'sprite-file' or 'art-sheet' first");
        if (keyword == "legend") {
            add_legend_words(words, palette, at, legend);
        } else if (keyword == "frame" || keyword == "glyph") {
            // frame N [label] + grid | frame N copy M | frame N mirror M | frame N lit-mirror M
            // (glyph: a character)
            if (words.size() < 2) fail_at(at, "expected '" + keyword + " N' and a grid, or a copy or mirror");
            const int number = parse_frame_spec(keyword, words[1], at);
            if (words.size() >= 3 && (words[2] == "copy" || words[2] == "mirror" || words[2] == "lit-mirror")) {
                if (words.size() != 4) fail_at(at, "expected '" + keyword + " N " + words[2] + " M'");
                const int source_frame = parse_frame_spec(keyword, words[3], at);
                Frame ref;
                // parse_frame_spec returns at least 1, which leaves 0 free to mean a frame with
                // its own pixels.
                ref.copy_of = source_frame;
                ref.mirrored = words[2] != "copy";
                ref.relit = words[2] == "lit-mirror";
                add_frame(*sheet, number, std::move(ref), at);
            } else {
                // read_grid advances i past the rows, while at was taken before and still names
                // the keyword line.
                add_frame(*sheet, number, read_grid(source, i, legend, max_frame_width, max_frame_height), at);
            }
        } else {
            fail_at(at, "found '" + keyword + "', expected 'legend', 'frame' or 'glyph'");
        }
    }
}

void finish_sheets(SheetLibrary& sheets, const Palette& palette) {
    for (auto& [name, sheet] : sheets) {
        // Copies of copies resolve over several passes; a pass that resolves nothing is a loop.
        while (true) {
            int waiting = 0;
            int resolved = 0;
            const Frame* stuck = nullptr;
            for (auto& [number, frame] : sheet.frames) {
                if (frame.copy_of == 0) continue;
                const auto source = sheet.frames.find(frame.copy_of);
                if (source == sheet.frames.end()) {
                    fail_at(frame.at, "found frame " + std::to_string(frame.copy_of) + ", expected a frame that " +
                                          name + " has");
                }
                // If 1 copies 2, 2 copies 3 and 3 is drawn, the first pass leaves 1 waiting and
                // resolves 2; the second resolves 1.
                if (source->second.copy_of != 0) {
                    ++waiting;
                    stuck = &frame;
                    continue;
                }
                // The assignment below replaces the whole frame, position included, so the
                // position is saved to keep later messages on the copy's own line. It also brings
                // in copy_of 0, which ends the wait.
                const SourcePos at = frame.at;
                // relit is tested first because a lit mirror has mirrored set as well.
                frame = frame.relit      ? lit_mirror_of(source->second, palette)
                        : frame.mirrored ? mirror_of(source->second)
                                         : source->second;
                frame.at = at;
                ++resolved;
            }
            if (waiting == 0) break;
            // Frames that wait while none resolves can only wait on each other, as with 1 copying
            // 2 and 2 copying 1, or a frame copying itself.
            if (resolved == 0) fail_at(stuck->at, "found a loop of copies, expected a drawn frame at its end");
        }
        // The map runs in ascending order, so the first mismatch shows the lowest gap: 1, 2, 4
        // fails at 4 with 3 missing. A sheet with no frames passes.
        int expected = 1;
        for (const auto& [number, frame] : sheet.frames) {
            if (number != expected) {
                fail_at(frame.at, "found frame " + std::to_string(number) + " of " + name + ", but frame " +
                                      std::to_string(expected) + " is missing: frames count from 1 without gaps");
            }
            ++expected;
        }
    }
}

std::vector<std::uint8_t> sprite_file_bytes(const SpriteSheet& sheet) {
    std::vector<std::vector<std::uint8_t>> records;
    for (const auto& [number, frame] : sheet.frames) {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(image_record_bytes(frame.width, frame.height)));
        write_image_header(record.data(), frame.width, frame.height);
        // The pixels follow the 4 bytes of the image header.
        std::copy(frame.pixels.begin(), frame.pixels.end(), record.begin() + 4);
        records.push_back(std::move(record));
    }
    const std::vector<std::uint8_t> data = encode_sprite_data(records);
    // Checked on the encoded data, before the block header is added: 65535 bytes pass and 65536
    // fail.
    if (data.size() > 0xffff) {
        fail_at(sheet.at, sheet.name + " holds " + std::to_string(data.size()) +
                              " bytes of frames, expected at most 65535 (the file's 16-bit length)");
    }
    return encode_block_file(data, 253);
}
