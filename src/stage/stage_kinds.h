// SPDX-License-Identifier: MIT
// What each stage is, in one table: its world, the counter its animation runs on, its liquid,
// weather and decorations, its title and the values of its shipped level files. Every rule that
// differs by stage asks here rather than testing the stage's number.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string_view>

#include "stage/integrity.h"

// The counters a stage's half step and its enemies' walk phase follow.
enum class StageClock { every14, every12, every10 };
// The river runs at full speed; the lava at half, lower on the screen, laid out afresh at
// every load.
enum class Liquid { none, river, lava };
// Back weather: falling straight (the castle) or drifting left (the village).
enum class Weather { none, falling, drifting };
// Decorations: birds before and behind play, the volcano's rising puffs behind its front
// picture, or a front picture fixed in the world in front of play.
enum class Decor { none, fliers, puffs, fixed_front };

struct StageKind {
    std::int32_t world = 0;  // 1-3
    StageClock clock = StageClock::every14;
    Liquid liquid = Liquid::none;
    Weather weather = Weather::none;
    Decor decor = Decor::none;
    std::string_view title;
    LevelFileValues shipped;
};

// By stage, from 1.
constexpr std::array<StageKind, 7> stage_kinds{{
    {},
    {1, StageClock::every14, Liquid::river, Weather::none, Decor::none, "DAZDARIA - THE RIVER", {325, 12}},
    {1, StageClock::every14, Liquid::none, Weather::none, Decor::fliers, "DAZDARIA - THE FOREST", {330, 15}},
    {2, StageClock::every12, Liquid::lava, Weather::none, Decor::puffs, "WASTELANDS - THE VOLCANO", {337, 18}},
    {2, StageClock::every12, Liquid::none, Weather::falling, Decor::none, "WASTELANDS - THE CASTLE", {289, 21}},
    {3, StageClock::every10, Liquid::none, Weather::none, Decor::fixed_front, "NORTHLANDS - THE LAKES", {304, 24}},
    {3, StageClock::every10, Liquid::none, Weather::drifting, Decor::none, "NORTHLANDS - THE VILLAGE", {289, 28}},
}};
static_assert(stage_kinds.size() == 7);

inline const StageKind& stage_kind(std::int32_t stage) {
    assert(stage >= 1 && stage < static_cast<std::int32_t>(stage_kinds.size()));
    return stage_kinds[static_cast<std::size_t>(stage)];
}
