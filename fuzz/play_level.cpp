// SPDX-License-Identifier: MIT
// Hostile level files played: stage 1 + (first byte % 6) starts from its shipped files as the
// game starts it; then the rest of the input (map, NUL, pick file) replaces them, the stage
// is loaded again as after a lost life, the food of the new pick file is placed, and the hero
// walks until retrace 300 ends the run. The first byte / 6 picks the detail level (even:
// stripped; the full one draws the layers, which costs most of the time and reads no level
// data), and / 12 the keys: none, turns, or rides on the pods.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/input.h"
#include "play/frame_loop.h"
#include "shell/game_flow.h"
#include "shell/startup.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

constexpr std::int64_t last_retrace = 300;

// Each passes the intro first.
constexpr std::array<const char*, 3> key_scripts{{
    "1 ENTER\n2\n",
    "1 ENTER\n2\n30 LEFT\n60\n120 RIGHT\n150\n210 LEFT\n240\n",
    "1 ENTER\n2\n20 UP\n100\n140 UP+LEFT\n200 UP+RIGHT\n260\n",
}};

std::string read_whole(const std::string& name) {
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
    if (!bytes) return {};
    return {bytes.value().begin(), bytes.value().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    if (size == 0) return 0;
    const std::int32_t stage = 1 + data[0] % 6;
    const std::int32_t detail_level = data[0] / 6 % 2;
    const std::string keys = "play" + std::to_string(data[0] / 12 % key_scripts.size()) + ".keys";
    static bool scripts_written = false;
    for (std::size_t i = 0; i < key_scripts.size() && !scripts_written; ++i) {
        use_input("play" + std::to_string(i) + ".keys", key_scripts[i]);
    }
    scripts_written = true;
    static std::string shipped_maps[7];
    static std::string shipped_picks[7];
    if (shipped_maps[stage].empty()) {
        shipped_maps[stage] = read_whole(level_map_name(stage));
        shipped_picks[stage] = read_whole(level_pick_name(stage));
    }
    use_input(level_map_name(stage), shipped_maps[stage]);
    use_input(level_pick_name(stage), shipped_picks[stage]);

    start_headless_run(last_retrace, keys);
    run_to_end([&] {
        if (!start_up(StartOptions{})) return;
        settings.detail_level = detail_level;
        stage_tables = {};
        counters = {};
        play = {};
        play.stage = stage;
        play.lives = 3;
        (void)load_stage(load_full);

        const auto [map, pick] = split_at_nul(as_text(data + 1, size - 1));
        use_input(level_map_name(stage), map);
        use_input(level_pick_name(stage), pick);
        // The check's verdict is ignored: hostile files are what this target plays.
        (void)load_stage(load_respawn);
        StageTables& t = stage_tables;
        for (ObjectRecord& item : t.food) item.active = 0;
        t.food_count = 0;
        t.food_eaten = 0;
        (void)read_pick_file(level_pick_name(stage));
        for (;;) {
            const FrameEnd end = run_frame_waits(play_frame());
            if (end == FrameEnd::play_on) continue;
            if (end != FrameEnd::respawn) break;
            (void)load_stage(load_respawn);
        }
    });
    return 0;
}
