// SPDX-License-Identifier: MIT
// The two level files of a stage: the map (tiles) and the pick file (where food sits).
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

// The files of stage n: "Data/level" + n + "map.dat" and "...pick.dat", after base_path.
std::string level_map_name(std::int32_t stage);
std::string level_pick_name(std::int32_t stage);

// The largest extent index a level file may announce: the map has 21 columns and rows.
constexpr std::int32_t max_level_extent = 20;

// Reads a map file into level_map, map_last_column and map_last_row, summing every cell
// into map_checksum (which starts at 0). A file announcing an extent outside 0..20 is not
// read past its two leading fields: the map and its extent are left as they were and the
// read fails.
Result<void> read_level_map(const std::string& name);

// Reads a pick file: its extent replaces map_last_column and map_last_row, and every cell
// holding exactly 1 places the next food item (bob group drawn at random). Expects the food
// table cleared. Fails, with the excess left unread, for an extent outside 0..20 or more
// food cells than the table has slots.
Result<void> read_pick_file(const std::string& name);
