// SPDX-License-Identifier: MIT
// One in-game frame of stage 6 at full detail (update, draw, and the page turned into
// 32-bit colour for the display), measured against a plain copy of one page; then the same
// frame with each variant of the drawing and colour loops the machine runs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pixel_loops.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "play/frame_loop.h"
#include "stage/game_state.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

// A respawn load keeps the food of the stage, so the food of its pick file is placed here
// the way a stage start places it.
void place_food(const std::string& pick_file) {
    StageTables& t = stage_tables;
    TextReader file = open_text_read(pick_file);
    const std::int32_t last_column = read_int_field(file);
    const std::int32_t last_row = read_int_field(file);
    t.food_count = 0;
    t.food_eaten = 0;
    for (std::int32_t row = 0; row <= last_row; ++row) {
        for (std::int32_t column = 0; column <= last_column; ++column) {
            if (read_int_field(file) != 1 || t.food_count == food_slots) continue;
            t.food_count += 1;
            ObjectRecord& item = t.food[t.food_count];
            item.x = static_cast<float>(32 * column + 11);
            item.y = static_cast<float>(47 * row + 12);
            item.active = 1;
            item.kind = 1 + t.food_count % 3;
        }
    }
}

void run_frame() {
    advance_counters();
    update_and_draw();
    draw_status_line();
}

// Stage 6 a few seconds into play: enemies walking, the weather falling, the remains of
// eaten food in the air. False when the game folder holds no playable stage 6.
bool set_up_stage6(PlayRecords& start) {
    std::filesystem::current_path(TUVAK_GAME_DIR);
    reset_platform();
    settings = {};
    settings.detail_level = 1;
    main_sprites.file_name = base_path + "Graphic/MAIN.spr";
    load_sprite_set(main_sprites);
    font_sprites.file_name = base_path + "PFONT1.FNT";
    load_sprite_set(font_sprites);
    play = {};
    play.stage = 6;
    play.lives = 3;
    (void)load_stage(load_respawn);
    place_food(base_path + "Data/level6pick.dat");
    for (int i = 0; i < 10; ++i) {
        spawn_particle(1, static_cast<float>(40 + 24 * i), 120.0f, 500, 1.0f, 1 + i % 2, 0.2f);
    }
    for (int frame = 0; frame < 30; ++frame) run_frame();
    if (stage_tables.player.alive != 1 || stage_tables.food_count == 0) return false;
    start = save_play_records();
    return true;
}

// Fewer frames than the 150 of a death sequence, so no stretch ever reloads the stage.
constexpr int frames_per_stretch = 128;

// Each iteration is one frame as the window shows it: update and draw, the work page
// copied to the visible one, and that page turned into 32-bit colour.
void play_stage6_frames(benchmark::State& state, const PixelLoops* loops) {
    PlayRecords start;
    if (!set_up_stage6(start)) {
        state.SkipWithError("stage 6 did not come up in play: is the game folder built?");
        return;
    }
    if (loops != nullptr) use_pixel_loops(*loops);
    RgbaPage rgba;
    int frame = 0;
    for (auto _ : state) {
        if (++frame == frames_per_stretch) {
            frame = 0;
            restore_play_records(start);
        }
        run_frame();
        copy_page();
        convert_page_to_rgba(page_data(0), palette_table(), rgba);
        benchmark::DoNotOptimize(rgba.pixels.data());
        benchmark::ClobberMemory();
    }
    reset_platform();
}

void frame_stage6_full(benchmark::State& state) { play_stage6_frames(state, nullptr); }
BENCHMARK(frame_stage6_full);

void memcpy_64000(benchmark::State& state) {
    std::vector<std::uint8_t> from(page_bytes, 7), to(page_bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), page_bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_64000);

}  // namespace

int main(int argc, char** argv) {
    // What machines with fewer instruction sets get.
    for (const PixelLoops& loops : pixel_loop_variants()) {
        benchmark::RegisterBenchmark((std::string("frame_stage6_full_with/") + loops.name).c_str(),
                                     play_stage6_frames, &loops);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
