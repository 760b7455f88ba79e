// SPDX-License-Identifier: MIT
#include "play/scenery.h"

#include <algorithm>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/walking.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

// Draws a stage's scenery in separate passes, moving the animated parts in the same pass that
// draws them, so running a pass twice in a frame would double their speed. draw_layers turns the
// hero's height into layer_scroll_y, and the liquid and back decoration passes read that value, so
// they match the layers only when they run after it. Tiles and front decorations follow scroll_y
// instead. The stage's kind picks the weather and the decor; fliers and puffs use the same
// decoration slots, and one stage has one or the other.
constexpr std::int32_t back_weather_frame = 41;
constexpr std::int32_t flier_frame_base = 36;  // frames 37-40 and 41-44
constexpr std::int32_t flier_restart_x = 324;
constexpr std::int32_t flier_front = 1;
constexpr std::int32_t flier_back = 2;
constexpr std::int32_t riser_slots = 3;
constexpr std::int32_t flier_slots = 5;

// Five draws in this order; the flier may come back on the other layer.
void restart_flier(ObjectRecord& flier) {
    flier.y = static_cast<float>(random_below(170) + 1);
    flier.x = static_cast<float>(-20 - (random_below(10) + 1));
    // Gives 0.6, 0.7 or 0.8 px a frame.
    flier.speed = static_cast<float>(random_below(3) + 1) * 0.1f + 0.5f;
    // Gives 0 or 4, the offset that picks one of the two sets of four frames.
    flier.frame = (random_below(2) + 1) * 4 - 4;
    flier.kind = random_below(2) + 1;
}

// Moves the fliers of one layer and draws those still on it afterwards: the back layer
// scrolls with the background, the front one with the play field.
void fly_layer(std::int32_t layer) {
    const StageTables& t = stage_tables;
    for (std::int32_t slot = 1; slot <= flier_slots; ++slot) {
        ObjectRecord& flier = stage_tables.decorations[slot];
        if (flier.kind != layer) continue;
        flier.x = flier.x + flier.speed;
        if (flier.x > flier_restart_x) restart_flier(flier);
        // The kind is tested again because a restart may have moved the flier to the other layer,
        // whose own pass then draws it.
        if (flier.kind != layer) continue;
        const std::int32_t frame = counters.walk_phase + flier.frame + flier_frame_base;
        const std::uint8_t* image = frame_image(base_sprites, frame - 1);
        if (layer == flier_front) {
            draw_image(flier.x - static_cast<float>(t.scroll_x), flier.y - static_cast<float>(t.scroll_y),
                       image, DrawMode::transparent);
        } else {
            draw_image(flier.x, flier.y - static_cast<float>(t.layer_scroll_y), image,
                       DrawMode::transparent);
        }
    }
}

// Only height and speed vary: a puff climbs from y 21 to past -100, then starts again with a new
// speed of 0.3 to 0.5 px a frame.
void rise_puffs() {
    StageTables& t = stage_tables;
    for (std::int32_t slot = 1; slot <= riser_slots; ++slot) {
        ObjectRecord& puff = t.decorations[slot];
        puff.x = 70.0f;
        puff.y = puff.y - puff.rise_speed;
        if (puff.y < -100) {
            puff.y = 21.0f;
            puff.rise_speed = static_cast<float>(random_below(3) + 1) * 0.1f + 0.2f;
        }
        std::int32_t frame = 37;
        // The tests run from low to high and the last true one wins: at y -12 both hold and the
        // frame is 39.
        if (puff.y < 5) frame = 38;
        if (puff.y < -10) frame = 39;
        draw_image(puff.x, puff.y - static_cast<float>(t.layer_scroll_y),
                   frame_image(base_sprites, frame - 1), DrawMode::transparent);
    }
}

void draw_back_weather_particle(const ParticleRecord& p) {
    draw_image(p.x, p.y, frame_image(base_sprites, p.frame - 1), DrawMode::transparent);
}

// Stage 4: straight down, behind the layers.
void fall_back_weather() {
    for (std::int32_t slot = 1; slot <= particle_slots; ++slot) {
        ParticleRecord& p = stage_tables.particles[slot];
        if (p.active == 0 || p.kind != kind_back_weather) continue;
        p.y = p.y + p.speed;
        p.frame = back_weather_frame;
        // The restart leaves x alone, so each particle falls in the same column again.
        if (p.y > 202) restart_weather(p, 2.0f);
        draw_back_weather_particle(p);
    }
}

// Stage 6: down and to the left, in front of the layers; back to its own x at the top.
void drift_back_weather() {
    for (std::int32_t slot = 1; slot <= particle_slots; ++slot) {
        ParticleRecord& p = stage_tables.particles[slot];
        if (p.active == 0 || p.kind != kind_back_weather) continue;
        p.y = p.y + p.speed;
        p.x = p.x - p.speed / 2.0f;
        p.frame = back_weather_frame;
        // Leaving by the left edge counts as well as by the bottom. Without home_x each fall would
        // begin further left than the one before.
        if (p.y > 202 || p.x < -10) {
            p.x = static_cast<float>(p.home_x);
            restart_weather(p, 1.0f);
        }
        draw_back_weather_particle(p);
    }
}

}  // namespace

void restart_weather(ParticleRecord& p, float base_speed) {
    p.y = static_cast<float>(random_below(20) - 10);
    p.speed = static_cast<float>(random_below(4) + 1) * 0.05f + base_speed;
}

void draw_layers() {
    StageTables& t = stage_tables;
    const ObjectRecord& hero = t.player;
    // Half the hero's movement between y 228 and -50; the layers keep still while it is dead.
    if (hero.alive == 1) {
        const float y = hero.y;
        if (y > -50 && y < 228) {
            // At y 28 this is (28 - 228) / 2 = -100, so the layers sit 100 px from
            // layer_scroll_max. At y -50 or higher up neither branch runs and the last scroll
            // stays.
            t.layer_scroll_y = nearest((y - 228.0f) / 2.0f + static_cast<float>(t.layer_scroll_max));
        } else if (y >= 228) {
            t.layer_scroll_y = t.layer_scroll_max;
        }
    }
    draw_image(0, 0, layer3_image.data(), DrawMode::opaque);
    // Drawn after the opaque layer, which would cover it, and before the two transparent ones,
    // which hide it except where they are see-through.
    if (stage_kind(play.stage).weather == Weather::falling) fall_back_weather();
    draw_image(0, t.layer_scroll_max - t.layer_scroll_y, backdrop_image.data(), DrawMode::transparent);
    draw_image(0, -t.layer_scroll_y, layer2_image.data(), DrawMode::transparent);
    if (stage_kind(play.stage).weather == Weather::drifting) drift_back_weather();
}

void update_liquid() {
    StageTables& t = stage_tables;
    const float divisor = stage_kind(play.stage).liquid == Liquid::river ? 1.0f : 2.0f;
    const std::uint8_t* image = frame_image(liquid_sprites, counters.wobble_phase - 1);
    for (std::int32_t i = 1; i <= liquid_tile_slots; ++i) {
        ObjectRecord& tile = t.liquid_tiles[i];
        tile.x = tile.x - tile.speed / divisor;
        // Adding 500 instead of setting a fixed x keeps the fraction, so the tiles stay evenly
        // spaced: -99.5 becomes 400.5.
        if (tile.x < -99) tile.x = tile.x + 500.0f;  // five tiles 100 px apart cycle over 500 px
        draw_image(tile.x, tile.y - static_cast<float>(t.layer_scroll_y) + static_cast<float>(t.layer_scroll_max),
                   image, DrawMode::opaque);
    }
}

void draw_back_decorations() {
    const StageTables& t = stage_tables;
    const Decor decor = stage_kind(play.stage).decor;
    if (decor == Decor::fliers) {
        fly_layer(flier_back);
    } else if (decor == Decor::puffs) {
        // The strip picture goes first, so the puffs rise in front of it.
        draw_image(0, t.layer_scroll_max + 166 - t.layer_scroll_y, front_image.data(),
                   DrawMode::transparent);
        rise_puffs();
    }
}

void draw_tiles() {
    const StageTables& t = stage_tables;
    // The last column and row are inclusive, and the clamp keeps both indexes inside level_map.
    const std::int32_t last_column = std::min(t.map_last_column, map_size - 1);
    const std::int32_t last_row = std::min(t.map_last_row, map_size - 1);
    for (std::int32_t column = 0; column <= last_column; ++column) {
        for (std::int32_t row = 0; row <= last_row; ++row) {
            const std::int32_t cell = t.level_map[column][row];
            // 0 marks an empty cell, so cell value n uses image n - 1.
            if (cell < 1) continue;
            draw_image(32 * column - t.scroll_x, cell_height_px * row - t.scroll_y,
                       frame_image(base_sprites, cell - 1), DrawMode::transparent);
        }
    }
}

// The fixed picture subtracts scroll_y, so it moves with the tiles and not at the layers' slower
// rate; its x ignores scroll_x.
void draw_front_decorations() {
    const StageTables& t = stage_tables;
    const Decor decor = stage_kind(play.stage).decor;
    if (decor == Decor::fliers) {
        fly_layer(flier_front);
    } else if (decor == Decor::fixed_front) {
        // Fixed in the world, in front of the play field.
        draw_image(120, t.layer_scroll_max + 182 - t.scroll_y, front_image.data(), DrawMode::transparent);
    }
}
