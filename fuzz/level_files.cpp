// SPDX-License-Identifier: MIT
// A level map and its pick file (the input split at its first NUL byte), read and checked.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/runtime.h"
#include "stage/integrity.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    reset_platform();
    const auto [map, pick] = split_at_nul(as_text(data, size));
    use_input(level_map_name(1), map);
    use_input(level_pick_name(1), pick);
    stage_tables = {};
    stage_tables.expected_map_checksum = stage_kinds[1].shipped.map_checksum;
    stage_tables.expected_food_count = stage_kinds[1].shipped.food_count;
    // The game stops at the first file it refuses, so the check only sees files that loaded.
    if (!read_level_map(level_map_name(1))) return 0;
    if (!read_pick_file(level_pick_name(1))) return 0;
    level_files_pass_check();
    return 0;
}
