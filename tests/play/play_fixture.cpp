// SPDX-License-Identifier: MIT
#include "play/play_fixture.h"

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/play_messages.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

// Builds the small world the play tests run in and gives them helpers to make images, lay maps and
// read pixels. SetUp clears the global records, encodes solid-colour images into the global sprite
// sets, lays a full map and places the hero. Every image has a 4-byte header ahead of its pixels.
// Frames mostly differ in colour, so pixel_at can tell which one was drawn. The base class is set
// up first and torn down last, with the sprite sets emptied before it goes.
Image solid_image(int width, int height, std::uint8_t colour) {
    Image image(static_cast<std::size_t>(image_record_bytes(width, height)), colour);
    write_image_header(image.data(), width, height);
    return image;
}

Image image_from_rows(const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
    const int width = static_cast<int>(rows.front().size());
    const int height = static_cast<int>(rows.size());
    Image image = solid_image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const char c = rows[y][x];
            // '7' gives 7, while 'A' gives its character code, 65.
            const int value = c == '.' ? 0 : (c >= '0' && c <= '9') ? c - '0' : c;
            image[4 + y * width + x] = static_cast<std::uint8_t>(value);
        }
    }
    return image;
}

SpriteSet make_sprite_set(const std::vector<Image>& frames) {
    SpriteSet set;
    set.pixels = encode_sprite_data(frames);
    set.word_count = static_cast<std::uint32_t>(set.pixels.size() / 2);
    // Indexing comes last, once the set holds its words and their count.
    index_sprite_words(set);
    return set;
}

void set_map(const std::vector<std::string>& rows) {
    StageTables& t = stage_tables;
    // Clears cells that a larger earlier map would leave behind.
    t.level_map = {};
    t.map_last_row = static_cast<std::int32_t>(rows.size()) - 1;
    t.map_last_column = static_cast<std::int32_t>(rows.front().size()) - 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const char cell = rows[r][c];
            // The text is read row by row, but level_map is indexed by column first.
            t.level_map[c][r] = cell == '.' ? 0 : cell - '0';
        }
    }
}

std::uint8_t pixel_at(int page, int x, int y) {
    // 0 is also the colour of a blank pixel, so a 0 does not prove that the point was on the
    // screen.
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) return 0;
    return page_data(page)[y * screen_width + x];
}

void PlayTest::SetUp() {
    PlatformTest::SetUp();
    // These resets must come before the map and stage values below, which they would otherwise
    // wipe.
    stage_tables = {};
    play = {};
    counters = {};
    settings = {};

    std::vector<Image> hero;
    for (int frame = 1; frame <= 35; ++frame) hero.push_back(solid_image(20, 30, hero_colour(frame)));
    main_sprites = make_sprite_set(hero);

    // Tiles 32 x 47 with the walkable top at row 31; the rest small frames of their number.
    std::vector<Image> base;
    for (int frame = 1; frame <= 44; ++frame) {
        if (frame <= 13) {
            Image tile = solid_image(32, 47, static_cast<std::uint8_t>(frame));
            // Skips the header and clears 31 * 32 bytes, rows 0 to 30, which leaves colour in rows
            // 31 to 46.
            std::fill(tile.begin() + 4, tile.begin() + 4 + 31 * 32, 0);
            base.push_back(tile);
        } else if (frame >= 16 && frame <= 27) {
            base.push_back(solid_image(32, 40, static_cast<std::uint8_t>(frame)));
        } else {
            base.push_back(solid_image(10, 10, static_cast<std::uint8_t>(frame)));
        }
    }
    base_sprites = make_sprite_set(base);

    std::vector<Image> enemies;
    for (int frame = 1; frame <= 28; ++frame) enemies.push_back(solid_image(20, 30, enemy_colour(frame)));
    enemy_sprites = make_sprite_set(enemies);

    liquid_sprites = make_sprite_set({solid_image(100, 6, 60), solid_image(100, 6, 61)});

    // Glyphs 5 x 8 (advance 6); the blank is empty.
    std::vector<Image> glyphs;
    // Glyphs are stored from code 32 on, so index k holds code 32 + k.
    for (int code = 32; code <= 126; ++code) {
        glyphs.push_back(solid_image(5, 8, code == ' ' ? 0 : glyph_colour));
    }
    font_sprites = make_sprite_set(glyphs);

    set_map({"1111111111", "1111111111", "1111111111", "1111111111", "1111111111", "1111111111",
             "1111111111"});

    StageTables& t = stage_tables;
    t.player_gravity = 0.02f;
    t.enemy_gravity = 0.015f;
    t.scroll_y_max = 90;
    t.pod_row = 6;
    t.layer_scroll_max = 74;
    t.left_pod_frame = 16;
    t.right_pod_frame = 16;
    t.food_frame = 14;
    t.eaten_food_frame = 28;
    // One uneaten item keeps food_eaten at 0 and below the count; equal counts would mean a
    // cleared stage and stop the hero's walk.
    t.food_count = 1;
    t.food[1] = ObjectRecord{.x = 300, .y = 1000, .active = 1, .kind = 1};

    ObjectRecord& hero_record = t.player;
    hero_record.x = 100;
    hero_record.y = row_y(1);
    hero_record.speed = 0.8f;
    hero_record.alive = 1;
    hero_record.frame = 1;
    hero_record.facing = 1;
    hero_record.state = 2;
    hero_record.row = 1;

    play.stage = 1;
    play.lives = 3;
}

void PlayTest::TearDown() {
    main_sprites = {};
    base_sprites = {};
    enemy_sprites = {};
    liquid_sprites = {};
    font_sprites = {};
    PlatformTest::TearDown();
}

PlayOutcome play_shown_frame() {
    const PlayOutcome outcome = play_frame();
    // Any outcome other than running is returned without showing the frame.
    if (outcome == PlayOutcome::running) show_play_frame();
    return outcome;
}
