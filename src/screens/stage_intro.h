// SPDX-License-Identifier: MIT
// The screen before a stage: its number, its title and the food to eat.
#pragma once

#include <array>
#include <string_view>

// By stage, from 1.
constexpr std::array<std::string_view, 7> stage_titles{
    "",
    "DAZDARIA - THE RIVER",
    "DAZDARIA - THE FOREST",
    "WASTELANDS - THE VOLCANO",
    "WASTELANDS - THE CASTLE",
    "NORTHLANDS - THE LAKES",
    "NORTHLANDS - THE VILLAGE",
};
static_assert(stage_titles.size() == 7);

// Shows the current stage's intro until Enter or Space is pressed and let go.
void show_stage_intro();
