// SPDX-License-Identifier: MIT
// The check that a stage's level files are the ones the game ships.
#pragma once

#include <array>
#include <cstdint>

struct LevelFileValues {
    std::int32_t map_checksum = 0;  // sum of the map file's cells
    std::int32_t food_count = 0;    // pick-file cells holding exactly 1
};

// The shipped values of each stage are in stage_kinds (stage/stage_kinds.h). Editing a level
// file means updating its row there (a test recomputes them from the files).

// Both comparisons of the files just read with the values expected for the stage.
bool level_files_pass_check();
