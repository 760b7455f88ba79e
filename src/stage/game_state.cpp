// SPDX-License-Identifier: MIT
#include "stage/game_state.h"

#include "platform/runtime.h"

namespace {

// Each record once, in one order, for both directions.
template <typename Loaded, typename Fn>
void for_each_loaded(Loaded& loaded, Fn&& pair) {
    pair(loaded.settings, settings);
    pair(loaded.base_path, base_path);
    pair(loaded.start_stage, start_stage);
    pair(loaded.main_sprites, main_sprites);
    pair(loaded.font_sprites, font_sprites);
    pair(loaded.base_sprites, base_sprites);
    pair(loaded.liquid_sprites, liquid_sprites);
    pair(loaded.enemy_sprites, enemy_sprites);
    pair(loaded.backdrop_image, backdrop_image);
    pair(loaded.layer2_image, layer2_image);
    pair(loaded.layer3_image, layer3_image);
    pair(loaded.front_image, front_image);
}

}  // namespace

PlayRecords save_play_records() {
    return PlayRecords{stage_tables, play, counters, random_generator_state()};
}

void restore_play_records(const PlayRecords& records) {
    stage_tables = records.stage_tables;
    play = records.play;
    counters = records.counters;
    set_random_generator_state(records.random);
}

GameState save_game_state() {
    GameState state{save_play_records(), {}};
    for_each_loaded(state.loaded, [](auto& saved, const auto& live) { saved = live; });
    return state;
}

void restore_game_state(const GameState& state) {
    restore_play_records(state.records);
    for_each_loaded(state.loaded, [](const auto& saved, auto& live) { live = saved; });
}
