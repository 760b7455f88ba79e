// SPDX-License-Identifier: MIT
// A search over everything the hero can do on a level by the walking, falling and shaft
// rules, to show that every food item can be eaten and that no fall leaves the map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LevelGrid {
    std::int32_t last_column = 0;
    std::int32_t last_row = 0;
    std::array<std::array<std::int32_t, 21>, 21> cells{};  // [column][row]
    std::int32_t at(int column, int row) const;             // 0 outside the grid
};

struct FoodSpot {
    int column = 0;
    int row = 0;
};

// The integers of a level file in order, split at commas, blanks and line ends.
std::vector<std::int32_t> read_level_numbers(const std::string& path);
LevelGrid grid_of(const std::vector<std::int32_t>& numbers);
std::vector<FoodSpot> food_of(const std::vector<std::int32_t>& pick_numbers);

struct WalkStart {
    float x = 0;
    float y = 0;
    int facing = 1;
};

struct Reach {
    std::vector<bool> eaten;          // by food index
    std::vector<std::string> faults;  // falls that leave the map, and the like
    int walking_states = 0;
};

// Every state reachable from the start with any keys, and which food the hero touches.
Reach explore_level(const LevelGrid& grid, const std::vector<FoodSpot>& food, WalkStart start);

// Every state reachable from the start, the pods' colours included, from which some food
// item can no longer be eaten: one line per such item, naming the first state found.
std::vector<std::string> find_traps(const LevelGrid& grid, const std::vector<FoodSpot>& food, WalkStart start);

// Whether a walker over a gap at this x falls through it.
bool can_fall_at(float x);

// The map columns under a walker's feet that the walking rules may pick as its support.
std::array<int, 2> support_columns(float x, int facing);
