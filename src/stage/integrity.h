// SPDX-License-Identifier: MIT
// The check that a stage's level files are the ones the game ships.
#pragma once

#include <array>
#include <cstdint>

struct LevelFileValues {
    std::int32_t map_checksum = 0;  // sum of the map file's cells
    std::int32_t food_count = 0;    // pick-file cells holding exactly 1
};

// By stage, from 1: the values of the shipped level files. Editing a level file means
// updating its row here (a test recomputes them from the files).
constexpr std::array<LevelFileValues, 7> shipped_level_values{{
    {},
    {325, 12},
    {330, 15},
    {337, 18},
    {289, 21},
    {304, 24},
    {289, 28},
}};
static_assert(shipped_level_values.size() == 7);

// Both comparisons of the files just read with the values expected for the stage.
bool level_files_pass_check();
