// SPDX-License-Identifier: MIT
#include "stage/level_files.h"

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/files.h"
#include "platform/input.h"
#include "stage/play_records.h"
#include "stage/stage_data.h"

namespace {

// Both ends are inclusive because these are last indices, not sizes: 20 fits the 21 by 21 map,
// while 21 would write past it.
bool fits_map(std::int32_t last_column, std::int32_t last_row) {
    return last_column >= 0 && last_column <= max_level_extent && last_row >= 0 &&
           last_row <= max_level_extent;
}

Failure extent_failure(const std::string& name, std::int32_t last_column, std::int32_t last_row) {
    return failure(name + ": found the extent " + std::to_string(last_column) + "," + std::to_string(last_row) +
                   ", expected two numbers from 0 to " + std::to_string(max_level_extent));
}

}  // namespace

std::string level_map_name(std::int32_t stage) {
    return base_path + "Data/level" + std::to_string(stage) + "map.dat";
}

std::string level_pick_name(std::int32_t stage) {
    return base_path + "Data/level" + std::to_string(stage) + "pick.dat";
}

Result<void> read_level_map(const std::string& name) {
    StageTables& t = stage_tables;
    // Cleared before the extent check, so a rejected map leaves a sum of 0 instead of the previous
    // file's.
    t.map_checksum = 0;
    TextReader file = open_text_read(name);
    const std::int32_t last_column = read_int_field(file);
    const std::int32_t last_row = read_int_field(file);
    if (!fits_map(last_column, last_row)) return extent_failure(name, last_column, last_row);
    t.map_last_column = last_column;
    t.map_last_row = last_row;
    // The file lists its cells row by row, while level_map is indexed by column first.
    for (std::int32_t row = 0; row <= last_row; ++row) {
        for (std::int32_t column = 0; column <= last_column; ++column) {
            const std::int32_t cell = read_int_field(file);
            t.level_map[column][row] = cell;
            // The sum wraps like the 32-bit sum it stands for.
            t.map_checksum = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.map_checksum) +
                                                       static_cast<std::uint32_t>(cell));
        }
    }
    return {};
}

// Items are added after the current food_count, which is not reset here; load_stage clears it
// before the call.
Result<void> read_pick_file(const std::string& name) {
    StageTables& t = stage_tables;
    TextReader file = open_text_read(name);
    const std::int32_t last_column = read_int_field(file);
    const std::int32_t last_row = read_int_field(file);
    if (!fits_map(last_column, last_row)) return extent_failure(name, last_column, last_row);
    t.map_last_column = last_column;
    t.map_last_row = last_row;
    for (std::int32_t row = 0; row <= last_row; ++row) {
        for (std::int32_t column = 0; column <= last_column; ++column) {
            // The field is consumed even when the cell is skipped, which keeps the reader in step
            // with row and column.
            if (read_int_field(file) != 1) continue;
            // Tested before the increment: the 50th item still gets slot 50, the last one, and a
            // 51st fails with the first 50 left in place.
            if (t.food_count == food_slots) {
                return failure(name + ": found more than " + std::to_string(food_slots) + " food cells");
            }
            ++t.food_count;
            ObjectRecord& item = t.food[t.food_count];
            // Cells step by 32 across and 47 down: column 2, row 1 puts the item at x 75, y 59.
            item.x = static_cast<float>(32 * column + 11);
            item.y = static_cast<float>(47 * row + 12);
            item.active = 1;
            // One draw per food cell, in file order, so the same generator state gives the same
            // kinds.
            item.kind = 1 + random_below(3);
        }
    }
    return {};
}
