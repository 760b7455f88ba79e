// Loading a stage: world files, tables, level files, check and intro.
#pragma once

#include <cstdint>

constexpr std::int32_t load_full = 1;     // the stage begins: food placed, check, intro
constexpr std::int32_t load_respawn = 2;  // restart after a lost life: food kept, no intro

void load_stage(std::int32_t mode);
void reset_liquid_tiles();
