// SPDX-License-Identifier: MIT
// What start-up, the options and the loaders put in place, held in one record beside play's
// (stage/play_records.h); the names the code uses are references into it, so a snapshot of
// the game is a copy of the two (stage/game_state.h) and nothing is listed twice.
#pragma once

#include <cstdint>
#include <string>

#include "assets/high_score_file.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"

struct LoadedRecords {
    Settings settings;
    // Prefix of every data file name; empty, so names are relative to the working directory.
    std::string base_path;
    // The stage START GAME begins at: 1, or the practice stage chosen on the command line.
    std::int32_t start_stage = 1;
    SpriteSet main_sprites, font_sprites, base_sprites, liquid_sprites, enemy_sprites;
    // Picture buffers: room for one full-screen image record each.
    PictureBuffer backdrop_image{}, layer2_image{}, layer3_image{}, front_image{};
    HighScoresInMemory high_scores_in_memory;
    bool operator==(const LoadedRecords&) const = default;
};
inline LoadedRecords loaded_records;

inline Settings& settings = loaded_records.settings;
inline std::string& base_path = loaded_records.base_path;
inline std::int32_t& start_stage = loaded_records.start_stage;
inline SpriteSet& main_sprites = loaded_records.main_sprites;
inline SpriteSet& font_sprites = loaded_records.font_sprites;
inline SpriteSet& base_sprites = loaded_records.base_sprites;
inline SpriteSet& liquid_sprites = loaded_records.liquid_sprites;
inline SpriteSet& enemy_sprites = loaded_records.enemy_sprites;
inline PictureBuffer& backdrop_image = loaded_records.backdrop_image;
inline PictureBuffer& layer2_image = loaded_records.layer2_image;
inline PictureBuffer& layer3_image = loaded_records.layer3_image;
inline PictureBuffer& front_image = loaded_records.front_image;
inline HighScoresInMemory& high_scores_in_memory = loaded_records.high_scores_in_memory;
