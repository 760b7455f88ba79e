// SPDX-License-Identifier: MIT
// A developer's view of a stage, not part of the game:
//   tuvak_stageview N OUT.bmp [GAME_DIR] [--grid]
// loads stage N (1-6) from the game folder and writes a 320 x 400 BMP: the top of the stage as
// the camera shows it at its highest (above), and the bottom view (below), each with the
// background layers, the liquid strip, the tiles, the pods, the food and the hero and enemies
// at their start positions. --grid outlines the map cells.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

namespace fs = std::filesystem;

// Loads one stage through the game's own loaders, draws it twice with fixed cameras and saves both
// pictures as a single 8-bit BMP. main checks the arguments and hands over to run, which sets up
// shared globals such as play, stage_tables and main_sprites. draw_view takes everything but its
// camera and grid flag from those globals, so loading must come first. Both views use the same
// work page, so each is copied out before the next is drawn. bmp_of_rows then wraps the stacked
// rows with the palette in force after loading.
struct View {
    std::int32_t scroll_y;
    std::int32_t layer_scroll_y;  // where the layers stand with the hero on the top or bottom row
};
// Screen y is world y minus scroll_y: at -29 map row 0 starts 29 pixels below the top edge, while
// at 90 the picture starts inside row 1 (world y 47 to 93).
constexpr View top_view{-29, -40};
constexpr View bottom_view{90, 74};
constexpr std::uint8_t grid_colour = 15;

// Frame numbers in the stage tables count from 1 and frame_image counts from 0. A frame of 0 or
// less draws nothing, which is how empty map cells are skipped.
void draw_frame(const SpriteSet& set, int frame, double x, double y) {
    if (frame >= 1) draw_image(x, y, frame_image(set, frame - 1), DrawMode::transparent);
}

void draw_grid(std::int32_t scroll_y) {
    std::uint8_t* page = work_page();
    for (int y = 0; y < screen_height; ++y) {
        const int world_y = y + scroll_y;
        for (int x = 0; x < screen_width; ++x) {
            // Cells are 32 by 47 pixels. Only the horizontal lines depend on the scroll, and the
            // sign test keeps them off the space above row 0.
            const bool edge = x % 32 == 0 || (world_y >= 0 && world_y % 47 == 0);
            // Plotting every other pixel gives dotted lines, so the art beneath stays readable.
            if (edge && (x + y) % 2 == 0) page[y * screen_width + x] = grid_colour;
        }
    }
}

// The picture the play field would show with this camera, in the frame loop's drawing order.
void draw_view(const View& view, bool grid) {
    // Later draws cover earlier ones, so the order of the steps below matters. Layers move with
    // ls, map objects with s.
    const StageTables& t = stage_tables;
    const std::int32_t s = view.scroll_y;
    const std::int32_t ls = view.layer_scroll_y;
    set_pages(1, 0);
    clear_screen();
    if (settings.detail_level == 1) {
        draw_image(0, 0, layer3_image.data(), DrawMode::opaque);
        draw_image(0, t.layer_scroll_max - ls, backdrop_image.data(), DrawMode::transparent);
        draw_image(0, -ls, layer2_image.data(), DrawMode::transparent);
        if (play.stage == 1 || play.stage == 3) {
            for (int tile = 1; tile <= liquid_tile_slots; ++tile) {
                const ObjectRecord& liquid = t.liquid_tiles[tile];
                draw_image(liquid.x, liquid.y - ls + t.layer_scroll_max, frame_image(liquid_sprites, 0),
                           DrawMode::opaque);
            }
        }
        // Drawn before the tiles, so in stage 3 the front image lies behind them; in stage 5 it
        // comes last and covers the hero.
        if (play.stage == 3) draw_image(0, t.layer_scroll_max + 166 - ls, front_image.data(), DrawMode::transparent);
    }
    for (int c = 0; c <= t.map_last_column; ++c) {
        for (int r = 0; r <= t.map_last_row; ++r) draw_frame(base_sprites, t.level_map[c][r], 32 * c, 47 * r - s);
    }
    for (int k = 1; k <= t.food_count; ++k) draw_frame(base_sprites, t.food_frame, t.food[k].x, t.food[k].y - s);
    for (int slot = 1; slot <= 4; ++slot) {
        const ObjectRecord& e = t.enemies[slot];
        // Each kind owns 14 consecutive frames and its first is shown: kind 3 gives frame 29,
        // index 28 in the set.
        if (e.active == 1) draw_frame(enemy_sprites, (e.kind - 1) * 14 + 1, e.x, e.y - s);
    }
    draw_frame(main_sprites, t.player.facing == 2 ? 5 : 1, t.player.x, t.player.y - s);
    // The pods stand in the outermost 32-pixel columns, x 0 and 288. With pod_row 5 in the bottom
    // view, y is 235 - 90 - 40 = 105.
    draw_frame(base_sprites, t.left_pod_frame, 0, 47 * t.pod_row - s - 40);
    draw_frame(base_sprites, t.right_pod_frame, 288, 47 * t.pod_row - s - 40);
    if (settings.detail_level == 1 && play.stage == 5) {
        draw_image(120, t.layer_scroll_max + 182 - s, front_image.data(), DrawMode::transparent);
    }
    if (grid) draw_grid(s);
}

// Low byte first, as BMP requires; bits above the low 16 are dropped.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}

// An 8-bit BMP of the given rows (320 wide, top row first) with the current palette.
std::vector<std::uint8_t> bmp_of_rows(const std::vector<std::uint8_t>& pixels, int height) {
    // File header, info header and 256 four-byte palette entries: 1078 bytes, which is also the
    // offset of the pixels.
    const std::uint32_t header = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_u32(out, header + static_cast<std::uint32_t>(pixels.size()));
    put_u32(out, 0);
    put_u32(out, header);
    put_u32(out, 40);
    put_u32(out, screen_width);
    put_u32(out, static_cast<std::uint32_t>(height));
    put_u16(out, 1);
    put_u16(out, 8);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(pixels.size()));
    put_u32(out, 2835);
    put_u32(out, 2835);
    put_u32(out, 256);
    put_u32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = palette_color(i);
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    // A positive height in the header means the bottom row is stored first. BMP rows must fill a
    // multiple of 4 bytes; 320 does, so no padding is written.
    for (int y = height - 1; y >= 0; --y) {
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen_width;
        out.insert(out.end(), row, row + screen_width);
    }
    return out;
}

int run(int stage, const fs::path& out_file, const fs::path& game_dir, bool grid) {
    // The sprite path below is relative, so this must precede loading. out_file has to be absolute
    // already, or it would land in the game folder.
    fs::current_path(game_dir);
    reset_platform();
    main_sprites.file_name = "Graphic/MAIN.spr";
    load_sprite_set(main_sprites);

    play.stage = stage;
    reset_liquid_tiles();
    (void)load_stage(load_respawn);
    // Drops whatever food load_stage left active before the level files are read directly, where
    // their results can be tested.
    for (ObjectRecord& item : stage_tables.food) item.active = 0;
    stage_tables.food_count = 0;
    const bool map_fits = read_level_map(level_map_name(stage)).ok();
    const bool pick_fits = read_pick_file(level_pick_name(stage)).ok();
    // Both files are read before this test, so one failure does not hide the other. It only warns:
    // the picture is still written.
    if (!map_fits || !pick_fits) std::fprintf(stderr, "stage %d: a level file does not fit the tables\n", stage);

    std::vector<std::uint8_t> pixels;
    for (const View& view : {top_view, bottom_view}) {
        draw_view(view, grid);
        pixels.insert(pixels.end(), work_page(), work_page() + page_bytes);
    }
    const std::vector<std::uint8_t> bmp = bmp_of_rows(pixels, 2 * screen_height);
    std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    // A failed open shows up here too, since the write then leaves the stream in a failed state.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", out_file.string().c_str());
        return 1;
    }
    std::printf("stage %d: checksum %d, food %d, written to %s\n", stage, stage_tables.map_checksum,
                stage_tables.food_count, out_file.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    bool grid = false;
    // The assignment yields true, so the flag is noted and removed in one step and may stand
    // anywhere among the arguments.
    std::erase_if(args, [&](std::string_view a) { return a == "--grid" ? (grid = true) : false; });
    // atoi gives 0 for text that is not a number, which the range check then rejects.
    const int stage = args.empty() ? 0 : std::atoi(std::string(args[0]).c_str());
    if (args.size() < 2 || args.size() > 3 || stage < 1 || stage > 6) {
        std::fprintf(stderr, "usage: %s STAGE(1-6) OUT.bmp [GAME_DIR] [--grid]\n", argv[0]);
        return 2;
    }
    try {
        // Resolved against the caller's directory, before run changes it.
        const fs::path out_file = fs::absolute(std::string(args[1]));
        const fs::path game_dir = args.size() == 3 ? fs::path(std::string(args[2])) : fs::path(TUVAK_GAME_DIR);
        return run(stage, out_file, game_dir, grid);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}
