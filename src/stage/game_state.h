// SPDX-License-Identifier: MIT
// The whole game as one value: play's records and what was loaded, with the platform
// generator's state. Save is a copy, restore an assignment: for the look-ahead of tools and
// for tests. The platform's pages, clock and keys are not part of it.
#pragma once

#include "assets/loaded_records.h"
#include "stage/play_records.h"

struct GameState {
    PlayRecords records;
    LoadedRecords loaded;
    bool operator==(const GameState&) const = default;
};

PlayRecords save_play_records();
void restore_play_records(const PlayRecords& records);
GameState save_game_state();
void restore_game_state(const GameState& state);
