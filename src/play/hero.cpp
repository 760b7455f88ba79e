// SPDX-License-Identifier: MIT
#include "play/hero.h"

#include <algorithm>
#include <cmath>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/collisions.h"
#include "play/walking.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

constexpr float bounce_vy = 3.3f;
constexpr std::int32_t red_pod = 3;
constexpr std::int32_t pod_frames_per_level = 3;  // idle, half pressed, pressed
constexpr std::int32_t right_pod_x = 288;
constexpr std::int32_t pod_top_above_row = 40;

// The hero is shown 100 px below the top of the view, except near the bottom of the
// stage; LIMITED stops following once the hero is at y 70 or higher up.
void follow_with_camera() {
    StageTables& t = stage_tables;
    const float y = t.player.y;
    const std::int32_t bottom_y = t.scroll_y_max + 100;
    if (settings.scroll_continuous == 1) {
        if (y < bottom_y) t.scroll_y = nearest(y - 100.0f);
    } else {
        if (y < bottom_y && y > 70) t.scroll_y = nearest(y - 100.0f);
    }
    if (y >= bottom_y) t.scroll_y = t.scroll_y_max;
}

// While rising, the first row within 4 px of the hero takes it, whether or not that row
// has a floor at this end.
void step_onto_row(ObjectRecord& hero, std::int32_t facing, float x) {
    for (std::int32_t k = 0; k <= stage_tables.pod_row; ++k) {
        const float row_y = static_cast<float>(cell_height_px * k);
        if (std::abs(hero.y - row_y) < 4.0f) {
            hero.y = row_y + 1.0f;
            hero.state = body_state::walking;
            hero.facing = facing;
            hero.x = x;
            raise_cue(Cue::floor_step);
            return;
        }
    }
}

// A bounce raises the pod used by one level and resets the other; a red pod kills.
// Returns false when the hero died.
bool bounce_on_pod(ObjectRecord& hero) {
    StageTables& t = stage_tables;
    if (hero.x < pod_side_x) {
        if (t.left_pod_level == red_pod) {
            kill_hero(1);
            return false;
        }
        t.left_pod_level = std::min(t.left_pod_level + 1, red_pod);
        t.right_pod_level = 0;
        raise_cue(Cue::pod_bounce, t.left_pod_level);
    } else if (hero.x > pod_side_x) {
        if (t.right_pod_level == red_pod) {
            kill_hero(2);
            return false;
        }
        t.right_pod_level = std::min(t.right_pod_level + 1, red_pod);
        t.left_pod_level = 0;
        raise_cue(Cue::pod_bounce, t.right_pod_level);
    } else {
        raise_cue(Cue::pod_bounce);  // right between the pods: neither changes
    }
    hero.frame = frame_falling;
    hero.state = body_state::in_shaft;
    hero.vy = bounce_vy;
    return true;
}

// The stage-cleared dance, by the end-of-stage counter.
std::int32_t dance_frame(std::int32_t clear_timer) {
    if (clear_timer < 100 || clear_timer >= 210) return 13;
    if (clear_timer >= 180) return 35;
    return 27 + (clear_timer - 100) / 10;
}

}  // namespace

void update_hero() {
    StageTables& t = stage_tables;
    ObjectRecord& hero = t.player;
    const bool cleared = t.food_eaten == t.food_count;

    // Once the stage is cleared the hero freezes where it is, unless it is falling.
    if (!cleared || hero.state == body_state::falling) {
        if (hero.alive == 0) return;
        follow_with_camera();
        const bool right_only = key_down(key::right) && !key_down(key::left);
        const bool left_only = key_down(key::left) && !key_down(key::right);

        if (hero.state == body_state::falling) {
            // A landing keeps the column it had: no keys and no walk this frame.
            if (fall_off_edge(hero, t.player_gravity)) {
                raise_cue(Cue::floor_step);
                test_row_and_fall(hero);
            }
        } else if (hero.state == body_state::walking) {
            if (right_only) hero.facing = 1;
            if (left_only) hero.facing = 2;
            walk_along_floor(hero, hero.speed, false, counters.hero_walk_phase);
            test_row_and_fall(hero);
        }

        if (hero.state == body_state::walking) {
            if (hero.x < shaft_left_x) {
                hero.state = body_state::in_shaft;
                hero.x = -2.0f;
                hero.frame = 9;
                hero.vy = -1.0f;
            } else if (hero.x > shaft_right_x) {
                hero.state = body_state::in_shaft;
                hero.x = static_cast<float>(shaft_right_x);
                hero.frame = 9;
                hero.vy = -1.0f;
            }
        }

        if (hero.state == body_state::on_pod && !bounce_on_pod(hero)) return;

        if (hero.state == body_state::in_shaft) {
            ride_shaft(hero, t.player_gravity);
            if (hero.vy > 0) {
                if (right_only && hero.x < pod_side_x) {
                    step_onto_row(hero, 1, static_cast<float>(shaft_left_x));
                } else if (left_only && hero.x > pod_side_x) {
                    step_onto_row(hero, 2, static_cast<float>(shaft_right_x));
                }
            }
        }
    }

    // The dance also overrides the frame of a hero still falling.
    if (cleared) hero.frame = dance_frame(t.clear_timer);
    if (hero.frame >= 1) {
        draw_image(hero.x - static_cast<float>(t.scroll_x), hero.y - static_cast<float>(t.scroll_y),
                   frame_image(main_sprites, hero.frame - 1), DrawMode::transparent);
    }
    press_pod(hero);
}

void draw_pods() {
    StageTables& t = stage_tables;
    // The sums stay in the fields until the enemies reset the press frames next frame.
    t.left_pod_frame += pod_frames_per_level * t.left_pod_level;
    t.right_pod_frame += pod_frames_per_level * t.right_pod_level;
    const std::int32_t y = cell_height_px * t.pod_row - t.scroll_y - pod_top_above_row;
    if (t.left_pod_frame >= 1 && t.left_pod_frame <= 39) {
        draw_image(0, y, frame_image(base_sprites, t.left_pod_frame - 1), DrawMode::transparent);
    }
    if (t.right_pod_frame >= 1 && t.right_pod_frame <= 39) {
        draw_image(right_pod_x, y, frame_image(base_sprites, t.right_pod_frame - 1),
                   DrawMode::transparent);
    }
}
