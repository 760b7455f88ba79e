// SPDX-License-Identifier: MIT
#include "play/enemies.h"

#include <cmath>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/walking.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

constexpr std::int32_t chaser_always = 2;
constexpr std::int32_t frames_per_kind = 14;
constexpr std::int32_t standing_frame = 2;   // 2 right, 6 left once the stage is cleared
constexpr std::int32_t enemy_shaft_right_x = 285;  // walkers drop and step out one pixel early
constexpr std::int32_t seek_dy_px = 40;
constexpr std::int32_t seek_dx_px = 100;
constexpr std::int32_t seek_turn_x = 170;  // the nearer shaft: right when x is over 170
constexpr std::int32_t slow_warning_frames = 120;  // two seconds before the enemies speed up
constexpr std::int32_t view_height_px = 200;

std::int32_t stage_walk_phase() {
    switch (stage_kind(play.stage).clock) {
    case StageClock::every14:
        return counters.walk_phase;
    case StageClock::every12:
        return counters.walk_phase_b;
    case StageClock::every10:
        break;
    }
    return counters.walk_phase_c;
}

void walk(ObjectRecord& enemy, std::int32_t divisor, bool cleared) {
    const float step_px = enemy.speed / static_cast<float>(divisor);
    walk_along_floor(enemy, step_px, cleared, cleared ? standing_frame : stage_walk_phase());
}

void drop_into_shaft(ObjectRecord& enemy, float x) {
    enemy.state = body_state::in_shaft;
    enemy.x = x;
    enemy.frame = 9;
    enemy.vy = -1.0f;
}

// Rising past the hero's row, the enemy steps onto it when the hero walks there and the
// toss allows: a toss is drawn for every row looked at, a chaser's always allows.
void step_onto_hero_row(ObjectRecord& enemy, std::int32_t facing, float x, bool cleared) {
    const StageTables& t = stage_tables;
    for (std::int32_t k = 0; k <= t.pod_row; ++k) {
        std::int32_t toss = random_below(2) + 1;
        if (enemy.chaser == chaser_always) toss = 2;
        const float row_y = static_cast<float>(cell_height_px * k);
        if (std::abs(enemy.y - row_y) < 4.0f && t.player.y == row_y + 1.0f && toss > 1 &&
            !cleared) {
            enemy.y = row_y + 1.0f;
            enemy.state = body_state::walking;
            enemy.facing = facing;
            enemy.x = x;
            return;
        }
    }
}

// An enemy dropping off a floor in sight warns the hero below.
void sound_fall_in_view(const ObjectRecord& enemy) {
    const float view_y = enemy.y - static_cast<float>(stage_tables.scroll_y);
    if (view_y >= 0.0f && view_y < static_cast<float>(view_height_px)) raise_cue(Cue::enemy_falls);
}

void update_enemy(ObjectRecord& enemy, std::int32_t divisor, bool cleared) {
    const StageTables& t = stage_tables;
    const ObjectRecord& hero = t.player;
    const bool was_falling = enemy.state == body_state::falling;

    if (enemy.state == body_state::falling) {
        // A landing keeps the column it had and does not walk this frame.
        if (fall_off_edge(enemy, t.player_gravity)) test_row_and_fall(enemy);
    } else if (enemy.state == body_state::walking) {
        enemy.facing = hero.x > enemy.x ? 1 : 2;
        walk(enemy, divisor, cleared);
        test_row_and_fall(enemy);
    }

    if (enemy.state == body_state::walking && hero.state == body_state::walking &&
        std::abs(enemy.y - hero.y) > seek_dy_px && std::abs(enemy.x - hero.x) < seek_dx_px &&
        enemy.chaser == chaser_always) {
        enemy.state = body_state::seeking_shaft;
    }

    if (enemy.state == body_state::seeking_shaft) {
        enemy.facing = enemy.x > seek_turn_x ? 1 : 2;
        if (std::abs(enemy.y - hero.y) <= seek_dy_px && hero.state == body_state::walking) {
            enemy.state = body_state::walking;
        }
        // One that became a seeker just now walks a second time this frame.
        walk(enemy, divisor, cleared);
        test_row_and_fall(enemy);
    }

    if (enemy.state == body_state::seeking_shaft) {
        if (enemy.x < shaft_left_x) {
            drop_into_shaft(enemy, -2.0f);
        } else if (enemy.x > shaft_right_x) {
            drop_into_shaft(enemy, static_cast<float>(shaft_right_x));
        }
    } else if (enemy.state == body_state::walking) {
        if (enemy.x < shaft_left_x) {
            drop_into_shaft(enemy, -2.0f);
        } else if (enemy.x > enemy_shaft_right_x) {
            drop_into_shaft(enemy, static_cast<float>(shaft_right_x));
        }
    }

    // Pods throw enemies up without changing colour and never harm them.
    if (enemy.state == body_state::on_pod) {
        enemy.frame = 14;
        enemy.state = body_state::in_shaft;
        enemy.vy = enemy.launch_speed;
    }

    if (enemy.state == body_state::in_shaft) {
        ride_shaft(enemy, t.enemy_gravity);
        if (enemy.vy > 0) {
            const bool far_enough = std::abs(hero.x - enemy.x) > 30;
            if (hero.alive == 1 && hero.x > enemy.x && far_enough && enemy.x < pod_side_x) {
                step_onto_hero_row(enemy, 1, static_cast<float>(shaft_left_x), cleared);
            } else if (hero.alive == 1 && hero.x < enemy.x && far_enough && enemy.x > pod_side_x) {
                step_onto_hero_row(enemy, 2, static_cast<float>(enemy_shaft_right_x), cleared);
            }
        }
    }

    if (!was_falling && enemy.state == body_state::falling) sound_fall_in_view(enemy);

    // The local frame becomes the frame of the kind's block, stored back.
    enemy.frame = (enemy.kind - 1) * frames_per_kind + enemy.frame;
    if (enemy.frame >= 1) {
        draw_image(enemy.x - static_cast<float>(t.scroll_x), enemy.y - static_cast<float>(t.scroll_y),
                   frame_image(enemy_sprites, enemy.frame - 1), DrawMode::transparent);
    }
    press_pod(enemy);
}

}  // namespace

void update_enemies() {
    StageTables& t = stage_tables;
    std::int32_t divisor = 1;
    if (t.slow_enemies == 1) {
        divisor = 2;
        t.slow_enemies_timer -= 1;
        if (t.slow_enemies_timer == slow_warning_frames) raise_cue(Cue::slow_running_out);
        if (t.slow_enemies_timer < 1) t.slow_enemies = 0;  // still half speed this frame
    }
    // The bodies below, and then the hero, press the pods again.
    t.left_pod_frame = 16;
    t.right_pod_frame = 16;
    const bool cleared = t.food_eaten == t.food_count;
    for (std::int32_t slot = 1; slot <= play_enemy_slots; ++slot) {
        if (t.enemies[slot].active == 1) update_enemy(t.enemies[slot], divisor, cleared);
    }
}
