// SPDX-License-Identifier: MIT
#include "play/collisions.h"

#include <algorithm>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/walking.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

constexpr std::int32_t death_frames_x2 = 300;  // the timer counts in twos: 150 frames
constexpr float death_hop_vy = 1.3f;
constexpr float death_drift_px = 1.4f;
constexpr std::int32_t left_side_max_x = 170;

}  // namespace

std::int32_t images_touch(std::int32_t x1, std::int32_t y1, const std::uint8_t* image1,
                          std::int32_t x2, std::int32_t y2, const std::uint8_t* image2) {
    if (image1 == nullptr || image2 == nullptr) return 0;
    const std::int32_t w1 = image_width(image1), h1 = image_height(image1);
    const std::int32_t w2 = image_width(image2), h2 = image_height(image2);
    // Image 1's corner seen from image 2's.
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x2;
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y2;
    if (dx > w2 - 1) return 0;
    const std::int64_t first_column = dx < 0 ? -dx : 0;
    if (first_column >= w1) return 0;
    if (dy > h2 - 1) return 0;
    const std::int64_t first_row = dy < 0 ? -dy : 0;
    if (first_row >= h1) return 0;
    // Cut off what reaches past image 2's right and bottom edges.
    const std::int64_t end_column = std::min<std::int64_t>(w1, w2 - dx);
    const std::int64_t end_row = std::min<std::int64_t>(h1, h2 - dy);
    const std::uint8_t* pixels1 = image1 + 4;
    const std::uint8_t* pixels2 = image2 + 4;
    for (std::int64_t row = first_row; row < end_row; ++row) {
        const std::uint8_t* line1 = pixels1 + row * w1;
        const std::uint8_t* line2 = pixels2 + (row + dy) * w2 + dx;
        for (std::int64_t column = first_column; column < end_column; ++column) {
            if (line1[column] != 0 && line2[column] != 0) return line2[column];
        }
    }
    return 0;
}

void touch_enemies() {
    const StageTables& t = stage_tables;
    const ObjectRecord& hero = t.player;
    for (std::int32_t slot = 1; slot <= play_enemy_slots; ++slot) {
        const ObjectRecord& enemy = t.enemies[slot];
        // Enemies in a shaft, on a pod or heading for a shaft never touch.
        if (enemy.state != body_state::walking && enemy.state != body_state::falling) continue;
        // A body without an image ends the whole pass, before the slot's use is looked at.
        if (hero.frame == 0 || enemy.frame == 0) return;
        if (hero.alive != 1 || enemy.active != 1) continue;
        // Where both were drawn last frame: the pass runs before anything moves.
        const bool touching =
            images_touch(nearest(hero.x), nearest(hero.y), frame_image(main_sprites, hero.frame - 1),
                         nearest(enemy.x), nearest(enemy.y),
                         frame_image(enemy_sprites, enemy.frame - 1)) != 0;
        // The hero in a shaft or on a pod is safe.
        if (touching && (hero.state == body_state::walking || hero.state == body_state::falling)) {
            kill_hero(hero.x <= left_side_max_x ? 1 : 2);
        }
    }
}

void kill_hero(std::int32_t side) {
    ObjectRecord& hero = stage_tables.player;
    play.lives -= 1;
    hero.x = hero.x - 18.0f;
    hero.y = hero.y - 14.0f;
    hero.vy = death_hop_vy;
    hero.facing = side;
    hero.death_timer = 0;
    hero.alive = 0;
    raise_cue(Cue::death);
}

void update_death() {
    StageTables& t = stage_tables;
    ObjectRecord& hero = t.player;
    if (hero.alive != 0) return;
    hero.death_timer += 2;
    std::int32_t frame = 15;
    if (hero.death_timer > 90) frame = 16;
    if (hero.death_timer > 170) frame = 17;
    if (hero.death_timer > 260) frame = 18;
    hero.frame = frame;
    // The body drifts towards the middle of the field.
    if (hero.facing == 1) {
        hero.x = hero.x + death_drift_px;
    } else if (hero.facing == 2) {
        hero.x = hero.x - death_drift_px;
    }
    // A hop at double speed and double gravity, out of the picture; the camera stays.
    hero.vy = hero.vy - 2.0f * t.player_gravity;
    hero.y = hero.y - 2.0f * hero.vy;
    draw_image(hero.x - static_cast<float>(t.scroll_x), hero.y - static_cast<float>(t.scroll_y),
               frame_image(main_sprites, hero.frame - 1), DrawMode::transparent);
    if (hero.death_timer == death_frames_x2) {
        if (play.lives <= 0) {
            t.game_over = 1;
        } else {
            play.respawn_due = 1;
        }
    }
}
