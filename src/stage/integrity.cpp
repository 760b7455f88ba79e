// SPDX-License-Identifier: MIT
#include "stage/integrity.h"

#include "stage/play_records.h"
#include "stage/stage_data.h"

// Needs both files read first: stage 1, for example, passes only with 12 food cells and a checksum
// of 325.
bool level_files_pass_check() {
    const StageTables& t = stage_tables;
    const bool food_matches = t.food_count == t.expected_food_count;
    const bool map_matches = t.map_checksum == t.expected_map_checksum;
    return food_matches && map_matches;
}
