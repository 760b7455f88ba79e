// SPDX-License-Identifier: MIT
// Every program-wide record of the game, listed once, with a snapshot to save and restore
// it: for the look-ahead of tools and for tests. The platform's pages, clock and keys are
// not part of it.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

// What play changes from frame to frame: small and trivially copyable, so a look-ahead can
// keep thousands.
struct PlayRecords {
    StageTables stage_tables;
    PlayState play;
    AnimCounters counters;
    std::uint32_t random = 0;  // the platform generator's state
    bool operator==(const PlayRecords&) const = default;
};
static_assert(std::is_trivially_copyable_v<PlayRecords>);

// What start-up, the options and the loaders put in place.
struct LoadedRecords {
    Settings settings;
    std::string base_path;
    std::int32_t start_stage = 1;
    SpriteSet main_sprites, font_sprites, base_sprites, liquid_sprites, enemy_sprites;
    PictureBuffer backdrop_image{}, layer2_image{}, layer3_image{}, front_image{};
};

struct GameState {
    PlayRecords records;
    LoadedRecords loaded;
};

PlayRecords save_play_records();
void restore_play_records(const PlayRecords& records);
GameState save_game_state();
void restore_game_state(const GameState& state);
