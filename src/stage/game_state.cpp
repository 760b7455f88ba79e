// SPDX-License-Identifier: MIT
#include "stage/game_state.h"

#include "platform/runtime.h"

// The generator keeps its state outside the record, so it is written into the copy; play_records
// itself stays unchanged.
PlayRecords save_play_records() {
    PlayRecords saved = play_records;
    saved.random = random_generator_state();
    return saved;
}

void restore_play_records(const PlayRecords& records) {
    play_records = records;
    // Without this, the random draws after a restore would not repeat those that followed the
    // save.
    set_random_generator_state(records.random);
}

GameState save_game_state() { return GameState{save_play_records(), loaded_records}; }

void restore_game_state(const GameState& state) {
    restore_play_records(state.records);
    loaded_records = state.loaded;
}
