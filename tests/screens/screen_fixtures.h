// SPDX-License-Identifier: MIT
// Driving the front-end screens headless in tests: a run with a frame limit, one-colour
// pictures and palettes as fixtures, and pixels and colours read back from SHOT captures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "support/test_support.h"

class ScreenTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        settings = {};
        counters = {};
        // A screen that never returns ends the run here instead of hanging the test.
        RunOptions options;
        options.frame_limit = 5000;
        ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    }
    void TearDown() override {
        finish_run();
        font_sprites = {};
        PlatformTest::TearDown();
    }
    ScopedWorkDir dir{WithGameData::art};
};

// A key script whose frames count from the current retrace; keys "" releases all.
inline std::string after_now(std::initializer_list<std::pair<int, const char*>> events) {
    std::string script;
    for (const auto& [frame, keys] : events) {
        script += std::to_string(retrace_count() + frame);
        if (*keys != '\0') script += std::string(" ") + keys;
        script += "\n";
    }
    return script;
}

// A full-screen picture file of one colour.
inline void write_picture(const std::string& name, std::uint8_t colour) {
    const std::vector<std::uint8_t> page(page_bytes, colour);
    const std::vector<std::uint8_t> file = encode_block_file(page, 254);
    write_file(name, std::string(file.begin(), file.end()));
}

// A font whose glyph of code c is a 1 x 8 bar of colour c advancing 2 pixels, so a capture
// tells which character was drawn where. Loaded into font_sprites.
inline void load_bar_font() {
    std::vector<std::vector<std::uint8_t>> glyphs;
    for (int c = 32; c <= 126; ++c) {
        std::vector<std::uint8_t> glyph(image_record_bytes(1, 8), static_cast<std::uint8_t>(c));
        write_image_header(glyph.data(), 1, 8);
        glyphs.push_back(glyph);
    }
    const std::vector<std::uint8_t> file = encode_block_file(encode_sprite_data(glyphs), 253);
    write_file("PFONT1.FNT", std::string(file.begin(), file.end()));
    font_sprites.file_name = "PFONT1.FNT";
    load_sprite_set(font_sprites);
}

// A palette file whose entry 1 has the given red; all else black.
inline void write_palette(const std::string& name, std::uint8_t red_of_1) {
    std::string bytes(1024, '\0');
    bytes[4] = static_cast<char>(red_of_1);
    write_file(name, bytes);
}

inline std::string shot_file(int frame) { return "shot" + std::to_string(frame) + ".bmp"; }

// The palette index at (x, y) of a capture (rows are stored bottom row first).
inline int shot_pixel(int frame, int x, int y) {
    const std::string bmp = read_file(shot_file(frame));
    const std::size_t at = 1078 + static_cast<std::size_t>(screen_height - 1 - y) * screen_width + x;
    return at < bmp.size() ? static_cast<unsigned char>(bmp[at]) : -1;
}

// The red intensity a capture's colour table shows for palette entry i.
inline int shot_red(int frame, int i) {
    const std::string bmp = read_file(shot_file(frame));
    const std::size_t at = 54 + 4 * static_cast<std::size_t>(i) + 2;
    return at < bmp.size() ? static_cast<unsigned char>(bmp[at]) : -1;
}
