// SPDX-License-Identifier: MIT
#include "play/food.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/scenery.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

// Runs the food, the bonus pickup and the effects that fly off when food is eaten, one step per
// frame, drawing as it goes. Everything lives in the shared stage tables, with score and lives in
// the play state. Eating the last item or catching the skip bonus makes the eaten count equal the
// food count, and the frame loop reads that as the stage being over and lets the clear timer run.
// Eating also puts particles into the pool, which the particle pass moves and draws later in the
// same frame.
constexpr std::int32_t food_points = 15;
constexpr std::int32_t particle_life = 500;
constexpr std::int32_t kind_eaten_food = 1;
constexpr std::int32_t kind_spark = 2;
constexpr std::int32_t kind_front_weather = 6;
// The clear timer's starting values. It gains 1 a frame and the stage ends once it passes 200, so
// eating the last item gives 181 steps and a skip only 122.
constexpr std::int32_t clear_timer_eaten = 20;
constexpr std::int32_t clear_timer_skipped = 79;
constexpr std::int32_t bonus_absent_frames = 1500;
constexpr std::int32_t bonus_shown_frames = 500;
constexpr std::int32_t bonus_first_frame = 18;  // main_sprites frame = kind + 18
constexpr std::int32_t slow_enemies_frames = 1000;
constexpr std::int32_t weather_frame = 40;

namespace bonus_kind {
constexpr std::int32_t points_500 = 1;
constexpr std::int32_t points_1000 = 2;
constexpr std::int32_t slow_enemies = 3;
constexpr std::int32_t skip_stage = 4;
constexpr std::int32_t extra_life = 5;
}  // namespace bonus_kind

// An item's kind serves as its bob group, so items of different groups move out of step. Any other
// group gets phase 0, which means no offset.
std::int32_t food_bob_phase(std::int32_t group) {
    switch (group) {
    case 1:
        return counters.bob_phase;
    case 2:
        return counters.aux_phase;
    case 3:
        return counters.bob_phase_3;
    default:
        return 0;
    }
}

// The roll n of 1..20: 1-2 skip, 3-8 500 points, 9-13 1000 points, 14-17 slow, 18-20 life.
std::int32_t bonus_kind_of_roll(std::int32_t n) {
    // The limits must stay in rising order, since the first match wins. Of 20 rolls, 2 give the
    // skip, 6 give 500 points, 5 give 1000, 4 slow the enemies and 3 give a life.
    if (n <= 2) return bonus_kind::skip_stage;
    if (n <= 8) return bonus_kind::points_500;
    if (n <= 13) return bonus_kind::points_1000;
    if (n <= 17) return bonus_kind::slow_enemies;
    return bonus_kind::extra_life;
}

// Five sparks around the hero, after its 4 px shift.
void burst_sparks(const ObjectRecord& hero) {
    spawn_particle(kind_spark, hero.x + 9.0f, hero.y + 10.0f, particle_life, 1.5f, 1, 0.2f);
    spawn_particle(kind_spark, hero.x + 9.0f, hero.y + 10.0f, particle_life, 1.5f, 2, 0.2f);
    spawn_particle(kind_spark, hero.x + 7.0f, hero.y + 5.0f, particle_life, 1.5f, 1, 0.2f);
    spawn_particle(kind_spark, hero.x + 11.0f, hero.y + 5.0f, particle_life, 1.5f, 2, 0.2f);
    // Direction 0 matches neither side in move_effect, so this spark goes straight up and down.
    spawn_particle(kind_spark, hero.x + 9.0f, hero.y + 3.0f, particle_life, 1.5f, 0, 0.0f);
}

void eat_food(ObjectRecord& item) {
    StageTables& t = stage_tables;
    ObjectRecord& hero = t.player;
    // The remains fly off opposite to the hero's walking direction.
    spawn_particle(kind_eaten_food, item.x, item.y, particle_life, 1.0f, hero.facing, 0.2f);
    item.active = 0;
    play.score += food_points;
    // The count stops at food_count. After a skip it is already there while items still lie about,
    // and going past it would break the equality tests that end the stage.
    if (t.food_eaten != t.food_count) t.food_eaten += 1;
    raise_cue(Cue::food_eaten);
    // After the skip bonus every item eaten counts as the last one.
    if (t.food_eaten == t.food_count) {
        hero.x = hero.x - 4.0f;
        // This also undoes the 0 set by a skip: an item eaten during the skip's wait restarts the
        // timer at 20 and earns the clearing points in end_stage.
        t.stage_cleared = 1;
        t.clear_timer = clear_timer_eaten;
        burst_sparks(hero);
    }
}

// The front weather drifts down (and left on stage 6) and starts again at the top.
void move_front_weather(ParticleRecord& p) {
    const bool stage6 = stage_kind(play.stage).weather == Weather::drifting;
    p.y = p.y + p.speed;
    if (stage6) p.x = p.x - p.speed / 2.0f;
    p.frame = weather_frame;
    if (p.y > 202 || (stage6 && p.x < -10)) {
        restart_weather(p, stage6 ? 1.0f : 2.0f);
        // The leftward drift has changed x, so the next fall starts from the particle's home
        // column again.
        if (stage6) p.x = static_cast<float>(p.home_x);
    }
}

// Later tests overwrite earlier ones, so the lowest limit passed wins: a life of 430 passes 600,
// 550, 500 and 450 and ends as frame 33. At 600 or more the frame stays as it was.
std::int32_t spark_frame(std::int32_t life, std::int32_t frame) {
    if (life < 600) frame = 30;
    if (life < 550) frame = 31;
    if (life < 500) frame = 32;
    if (life < 450) frame = 33;
    if (life < 400) frame = 34;
    return frame;
}

void move_effect(ParticleRecord& p) {
    const StageTables& t = stage_tables;
    // A positive vy means upwards, while y grows downwards; hence both subtractions. The particle
    // rises, slows and then falls.
    p.vy = p.vy - t.player_gravity - 0.01f;
    p.y = p.y - p.vy;
    if (p.direction == 1) {
        p.x = p.x - p.speed;
    } else if (p.direction == 2) {
        p.x = p.x + p.speed;
    }
    p.frame = p.kind == kind_eaten_food ? t.eaten_food_frame : spark_frame(p.life, p.frame);
    // Falling 230 px below the view's top is what frees the slot here. Life running out does not;
    // it only picks the spark's frame.
    if (p.y - static_cast<float>(t.scroll_y) > 230) p.active = 0;
}

}  // namespace

void update_food() {
    StageTables& t = stage_tables;
    const ObjectRecord& hero = t.player;
    assert(t.food_count <= food_slots);
    // The assert is gone when NDEBUG is defined, so the clamp is what keeps the loop inside the
    // table then.
    const std::int32_t last = std::min(t.food_count, food_slots);
    for (std::int32_t i = 1; i <= last; ++i) {
        ObjectRecord& item = t.food[i];
        if (item.active != 1) continue;
        // The item eaten this frame has already been drawn.
        const float screen_y = item.y - static_cast<float>(t.scroll_y) +
                               static_cast<float>(bob_offset(food_bob_phase(item.kind)));
        draw_image(item.x - static_cast<float>(t.scroll_x), screen_y,
                   frame_image(base_sprites, t.food_frame - 1), DrawMode::transparent);
        // The offsets line up two top-left corners. For an item at 100, 100 the hero's x must lie
        // between 85 and 105 and its y between 72 and 92, limits excluded. The bob moves only the
        // picture, not this box.
        if (hero.alive == 1 && std::abs(hero.x - item.x + 5.0f) < 10.0f &&
            std::abs(hero.y - item.y + 18.0f) < 10.0f) {
            eat_food(item);
        }
    }
}

void update_bonus() {
    StageTables& t = stage_tables;
    ObjectRecord& bonus = t.bonus;
    // One timer serves both waits: it counts absence while alive is 0 and time on show while alive
    // is 1, so each change of alive must reset it.
    bonus.timer += 1;
    if (bonus.alive == 0 && bonus.timer > bonus_absent_frames) {
        // Anywhere in columns 1..8 and rows above the last: over a gap, on food, on the hero.
        bonus.alive = 1;
        bonus.timer = 0;
        const std::int32_t column = random_below(8) + 1;
        const std::int32_t row = random_below(t.map_last_row);
        const std::int32_t roll = random_below(20) + 1;
        // Columns 1 to 8 give x from 38 to 262; row 0 gives y 10 and row 2 gives 104.
        bonus.x = static_cast<float>(32 * column + 6);
        bonus.y = static_cast<float>(47 * row + 10);
        bonus.kind = bonus_kind_of_roll(roll);
        raise_cue(Cue::pickup_appears);
    }
    bonus.frame = bonus.kind + bonus_first_frame;
    if (bonus.alive == 1 && bonus.timer > bonus_shown_frames) {
        bonus.alive = 0;
        bonus.timer = 0;
    }
    if (bonus.alive == 1 && bonus.frame >= 1) {
        draw_image(bonus.x - static_cast<float>(t.scroll_x),
                   bonus.y - static_cast<float>(t.scroll_y) + static_cast<float>(bob_offset(counters.bob_phase)),
                   frame_image(main_sprites, bonus.frame - 1), DrawMode::transparent);
    }
}

void catch_bonus() {
    StageTables& t = stage_tables;
    const ObjectRecord& hero = t.player;
    ObjectRecord& bonus = t.bonus;
    // With the bonus at 100, 100 the hero is in reach for x between 89 and 109 and y between 78
    // and 98, limits excluded.
    if (hero.alive != 1 || bonus.alive != 1 || !(std::abs(hero.x - bonus.x + 1.0f) < 10.0f) ||
        !(std::abs(hero.y - bonus.y + 12.0f) < 10.0f)) {
        return;
    }
    bonus.alive = 0;
    bonus.timer = 0;
    switch (bonus.kind) {
    case bonus_kind::points_500:
        play.score += 500;
        raise_cue(Cue::pickup_500);
        break;
    case bonus_kind::points_1000:
        play.score += 1000;
        raise_cue(Cue::pickup_1000);
        break;
    case bonus_kind::slow_enemies:
        t.slow_enemies = 1;
        // Set, not added: a second catch while the enemies are slow starts again from 1000.
        t.slow_enemies_timer = slow_enemies_frames;
        raise_cue(Cue::pickup_slow);
        break;
    case bonus_kind::skip_stage:
        t.food_eaten = t.food_count;
        // A skipped stage does not count as cleared, so end_stage withholds the clearing points.
        t.stage_cleared = 0;
        t.clear_timer = clear_timer_skipped;
        raise_cue(Cue::pickup_skip);
        break;
    case bonus_kind::extra_life:
        play.lives += 1;
        raise_cue(Cue::extra_life);
        break;
    default:
        break;
    }
}

void update_particles() {
    StageTables& t = stage_tables;
    for (std::int32_t slot = 1; slot <= particle_slots; ++slot) {
        ParticleRecord& p = t.particles[slot];
        // The back weather belongs to the background layers.
        if (p.active == 0 || p.kind == kind_back_weather) continue;
        if (p.life > 0) p.life -= 1;
        if (p.kind == kind_front_weather) {
            move_front_weather(p);
        } else if (p.kind == kind_eaten_food || p.kind == kind_spark) {
            move_effect(p);
        }
        if (p.frame < 1) continue;
        const std::uint8_t* image = frame_image(base_sprites, p.frame - 1);
        // Kinds below the front weather hold field positions, so the scroll is taken off before
        // drawing.
        if (p.kind < kind_front_weather) {
            draw_image(p.x - static_cast<float>(t.scroll_x), p.y - static_cast<float>(t.scroll_y), image,
                       DrawMode::transparent);
        } else {
            draw_image(p.x, p.y, image, DrawMode::transparent);  // weather: screen position
        }
    }
}
