// Hostile level files played: stage 1 + (first byte % 6) starts from its shipped files as the
// game starts it; then the rest of the input (map, NUL, pick file) replaces them, the stage
// is loaded again as after a lost life, the food of the new pick file is placed, and the hero
// walks by itself until retrace 300 ends the run. The next bit of the first byte picks the
// detail level: the full one draws the layers, which costs most of the time and reads no
// level data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/settings.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "play/frame_loop.h"
#include "shell/startup.h"
#include "stage/level_files.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

constexpr std::int64_t last_retrace = 300;

std::string read_whole(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    read_file_bytes(name, bytes);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    if (size == 0) return 0;
    const std::int32_t stage = 1 + data[0] % 6;
    const std::int32_t detail_level = data[0] / 6 % 2;
    static const std::string intro_keys = (write_input("intro.keys", "1 ENTER\n2\n"), "intro.keys");
    static std::string shipped_maps[7];
    static std::string shipped_picks[7];
    if (shipped_maps[stage].empty()) {
        shipped_maps[stage] = read_whole(level_map_name(stage));
        shipped_picks[stage] = read_whole(level_pick_name(stage));
    }
    write_input(level_map_name(stage), shipped_maps[stage]);
    write_input(level_pick_name(stage), shipped_picks[stage]);

    start_headless_run(last_retrace, intro_keys);
    run_to_end([&] {
        if (!start_up(StartOptions{}).empty()) return;
        settings.detail_level = detail_level;
        stage_tables = {};
        counters = {};
        play = {};
        play.stage = stage;
        play.lives = 3;
        load_stage(load_full);

        const auto [map, pick] = split_at_nul(as_text(data + 1, size - 1));
        write_input(level_map_name(stage), map);
        write_input(level_pick_name(stage), pick);
        load_stage(load_respawn);
        StageTables& t = stage_tables;
        for (ObjectRecord& item : t.food) item.active = 0;
        t.food_count = 0;
        t.food_eaten = 0;
        read_pick_file(level_pick_name(stage));
        while (play_frame()) {
        }
    });
    return 0;
}
