// SPDX-License-Identifier: MIT
#include "stage/stage_loader.h"

#include <array>
#include <cassert>
#include <string>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "stage/integrity.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

constexpr int stage_count = 6;

// Paths are relative to base_path. Every entry from 1 needs all three names, because
// load_world_files loads a liquid set even for world 3, whose stages have no liquid.
struct WorldFiles {
    const char* liquid;
    const char* base;
    const char* enemy;
};
// By world, from 1.
constexpr std::array<WorldFiles, 4> world_files{{
    {},
    {"Graphic/WATER.spr", "Graphic/W1BASE.spr", "Graphic/W1ENEMY.spr"},
    {"Graphic/LAVA.spr", "Graphic/W2BASE.spr", "Graphic/W2ENEMY.spr"},
    {"Graphic/LAVA.spr", "Graphic/W3BASE.spr", "Graphic/W3ENEMY.spr"},
}};
static_assert(world_files.size() == 4);

// The defaults make an empty {} in stage_setups a slot of kind 0, which place_enemies skips.
struct EnemyStart {
    float x = 0;
    float y = 0;
    std::int32_t kind = 0;  // 0: slot left empty
};

// The starting values that differ by stage. front_x2 and front_y2 are used only when front is set.
struct StageSetup {
    float hero_x;
    float hero_y;
    std::int32_t hero_facing;
    std::array<EnemyStart, 4> enemies;
    std::int32_t food_frame;
    std::int32_t eaten_food_frame;
    std::array<const char*, 3> layers;  // layer 1, 2, 3
    const char* front;                  // nullptr: none
    int front_x2;
    int front_y2;
};
// By stage, from 1.
constexpr std::array<StageSetup, stage_count + 1> stage_setups{{
    {},
    {141, 142, 1, {{{47, 48, 1}, {170, 95, 1}, {103, 236, 2}, {}}}, 14, 28,
     {"Graphic/W11.bgr", "Graphic/W12.bgr", "Graphic/W13.bgr"}, nullptr, 0, 0},
    {220, 236, 1, {{{220, 1, 1}, {80, 95, 2}, {120, 189, 2}, {}}}, 15, 29,
     {"Graphic/W21.bgr", "Graphic/W22.bgr", "Graphic/W23.bgr"}, nullptr, 0, 0},
    {220, 1, 2, {{{220, 236, 1}, {70, 189, 2}, {100, 48, 2}, {}}}, 14, 28,
     {"Graphic/W31.bgr", "Graphic/W32.bgr", "Graphic/W33.bgr"}, "Graphic/W3FRONT.bgr", 319, 13},
    {150, 189, 1, {{{80, 1, 1}, {200, 142, 1}, {120, 236, 2}, {}}}, 15, 29,
     {"Graphic/W41.bgr", "Graphic/W42.bgr", "Graphic/W43.bgr"}, nullptr, 0, 0},
    {80, 236, 2, {{{150, 1, 1}, {60, 95, 2}, {210, 236, 2}, {}}}, 14, 28,
     {"Graphic/W51.bgr", "Graphic/W52.bgr", "Graphic/W53.bgr"}, "Graphic/W5FRONT.bgr", 65, 36},
    {230, 142, 1, {{{70, 236, 1}, {210, 236, 2}, {180, 48, 2}, {120, 142, 1}}}, 15, 29,
     {"Graphic/W61.bgr", "Graphic/W62.bgr", "Graphic/W63.bgr"}, nullptr, 0, 0},
}};
static_assert(stage_setups.size() == stage_count + 1);

// speed_base is only part of an enemy's speed: place_enemies adds a share that grows with the slot
// number.
struct EnemyPace {
    float speed_base;
    float launch_speed;
    std::int32_t chaser;
};
// By world, from 1, then by enemy kind, from 1.
constexpr std::array<std::array<EnemyPace, 3>, 4> enemy_paces{{
    {},
    {{{}, {0.21f, 2.83f, 1}, {0.30f, 2.96f, 1}}},
    {{{}, {0.37f, 2.82f, 1}, {0.33f, 2.93f, 1}}},
    {{{}, {0.40f, 2.85f, 2}, {0.36f, 2.91f, 1}}},
}};
static_assert(enemy_paces.size() == 4);

// x_range and y_range are the arguments given to random_below; x then starts from 5 and y from
// y_first.
struct WeatherGroup {
    std::int32_t kind;
    std::int32_t x_range;
    std::int32_t y_first;
    std::int32_t y_range;
};
constexpr std::array<WeatherGroup, 3> weather_groups_stage4{{
    {6, 310, 1, 100}, {6, 310, 100, 100}, {7, 310, 1, 200}}};
constexpr std::array<WeatherGroup, 3> weather_groups_stage6{{
    {6, 410, 1, 100}, {6, 410, 100, 100}, {7, 410, 1, 200}}};
// Three groups of 30 take slots 1 to 90 of the 100, so with an empty pool no weather particle is
// lost. A larger group or a fourth one would have to respect that limit.
constexpr int weather_group_size = 30;
constexpr std::int32_t weather_life = 500;

// Needs every particle slot free on entry, because it counts the slots itself instead of learning
// from spawn_particle which one was taken. Any weather other than drifting gets the falling
// settings, so load_stage calls it only for stages that have weather.
void add_weather(std::int32_t stage) {
    const bool village = stage_kind(stage).weather == Weather::drifting;
    const auto& groups = village ? weather_groups_stage6 : weather_groups_stage4;
    const float speed_base = village ? 1.0f : 2.0f;
    int slot = 0;
    for (const WeatherGroup& group : groups) {
        for (int i = 0; i < weather_group_size; ++i) {
            // The draws go x, y, n, in that order.
            const std::int32_t x = 5 + random_below(group.x_range);
            // Separate variables fix the order of the draws; as arguments of one call they could
            // be evaluated in any order.
            const std::int32_t y = group.y_first + random_below(group.y_range);
            const std::int32_t n = 1 + random_below(4);
            // With n at 3 the speed is 1.15 in the village and 2.15 in the castle.
            spawn_particle(group.kind, static_cast<float>(x), static_cast<float>(y), weather_life, 0.0f, 0,
                           speed_base + 0.05f * static_cast<float>(n));
            ++slot;
            // The pool was emptied just before, so the particles fill it from slot 1.
            assert(stage_tables.particles[slot].active == 1 && stage_tables.particles[slot].kind == group.kind);
            // spawn_particle has no parameter for home_x, so it is filled in afterwards through
            // the counted slot.
            if (village) stage_tables.particles[slot].home_x = x;
        }
    }
}

// Relies on load_stage having set every enemy inactive: a start of kind 0 is skipped without
// touching its slot, which then stays out of play.
void place_enemies(std::int32_t stage) {
    const StageSetup& setup = stage_setups[stage];
    const auto& paces = enemy_paces[stage_kind(stage).world];
    for (int slot = 1; slot <= 4; ++slot) {
        // The setup array counts from 0 and the enemy slots from 1.
        const EnemyStart& start = setup.enemies[slot - 1];
        if (start.kind == 0) continue;
        ObjectRecord& enemy = stage_tables.enemies[slot];
        enemy.x = start.x;
        enemy.y = start.y;
        enemy.kind = start.kind;
        enemy.chaser = 1;
        enemy.active = 1;
        enemy.facing = 1;
        enemy.frame = 1;
        enemy.state = body_state::walking;
        enemy.vy = 0;
        const EnemyPace& pace = paces[start.kind];
        // Later slots are slightly faster, so two enemies of one kind do not move in step. In
        // stage 1, slot 2 holds kind 1 and gets 0.08 + 0.21 = 0.29; slot 1, of the same kind, gets
        // 0.25.
        enemy.speed = 0.04f * static_cast<float>(slot) + pace.speed_base;
        enemy.launch_speed = pace.launch_speed;
        // Only kind 1 of world 3 has a 2 in enemy_paces; the others keep the 1 set above.
        if (pace.chaser == 2) enemy.chaser = 2;
    }
}

// load_sprite_set receives only the set, so the path has to be stored in file_name before each
// call.
void load_world_files(std::int32_t stage) {
    const WorldFiles& world = world_files[stage_kind(stage).world];
    liquid_sprites.file_name = base_path + world.liquid;
    load_sprite_set(liquid_sprites);
    base_sprites.file_name = base_path + world.base;
    load_sprite_set(base_sprites);
    enemy_sprites.file_name = base_path + world.enemy;
    load_sprite_set(enemy_sprites);

    const StageSetup& setup = stage_setups[stage];
    load_picture(base_path + setup.layers[0], backdrop_image);
    load_picture(base_path + setup.layers[1], layer2_image, 319, 73);
    load_picture(base_path + setup.layers[2], layer3_image);
    // A stage without a front picture leaves front_image as it was; the test also keeps a null
    // pointer from being appended to the path.
    if (setup.front != nullptr) load_picture(base_path + setup.front, front_image, setup.front_x2, setup.front_y2);
}

// Runs on a respawn as well as on a fresh start, so pod levels, the hero's motion and the clear
// and game-over marks go back to their starting values each time. It must come before
// set_start_camera, which reads scroll_y_max.
void set_common_values() {
    StageTables& t = stage_tables;
    t.player_gravity = 0.02f;
    t.enemy_gravity = 0.015f;
    t.scroll_y_max = 90;
    t.scroll_x = 0;
    t.pod_row = 6;
    t.layer_scroll_max = 74;
    t.left_pod_level = 0;
    t.right_pod_level = 0;
    t.left_pod_frame = 16;
    t.right_pod_frame = 16;
    t.player.speed = 0.8f;
    t.player.alive = 1;
    t.player.death_timer = 0;
    t.player.frame = 1;
    t.player.state = body_state::walking;
    t.player.vy = 0;
    t.stage_cleared = 0;
    t.clear_timer = 0;
    t.game_over = 0;
    t.slow_enemies = 0;
    t.slow_enemies_timer = 0;
    t.bonus.alive = 0;
    t.bonus.timer = 0;
}

// The camera starts where the hero is; where the two first rules overlap the middle one wins.
void set_start_camera() {
    StageTables& t = stage_tables;
    const float y = t.player.y;
    // With scroll_y_max at 90 this covers y between 70 and 190: stage 1 starts the hero at 142,
    // which gives 42. Stage 3 starts at 1 and gets -29, stage 2 at 236 and gets 90.
    if (y > 70 && y < static_cast<float>(t.scroll_y_max + 100)) {
        t.scroll_y = round_half_even(y - 100.0f);
    } else if (y < 71) {
        // The same value the first rule gives at y 71, so the two rules meet without a jump.
        t.scroll_y = -29;
    } else {
        t.scroll_y = t.scroll_y_max;
    }
}

void place_fliers() {
    // read_pick_file runs after this, so on a stage with fliers the food kinds are drawn from this
    // seed and not from the one set at the start of load_stage.
    seed_random(timer_seconds());
    for (int slot = 1; slot <= 5; ++slot) {
        ObjectRecord& flier = stage_tables.decorations[slot];
        // The draws go y, x, a, b, c, in that order.
        const std::int32_t y = 1 + random_below(170);
        const std::int32_t x = 1 + random_below(310);
        const std::int32_t a = 1 + random_below(3);
        const std::int32_t b = 1 + random_below(2);
        const std::int32_t c = 1 + random_below(2);
        flier.y = static_cast<float>(y);
        flier.x = static_cast<float>(x);
        flier.kind = c;
        // With a at 2 the speed is 0.7.
        flier.speed = 0.1f * static_cast<float>(a) + 0.5f;
        // Gives a first frame of 0 when b is 1 and of 4 when b is 2.
        flier.frame = 4 * b - 4;
    }
}

void place_risers() {
    // Element 0 is a filler, so the index matches the slot number.
    constexpr std::array<float, 4> start_y{0, 21, -30, -80};
    for (int slot = 1; slot <= 3; ++slot) {
        ObjectRecord& riser = stage_tables.decorations[slot];
        riser.x = 70;
        // When the sum in brackets is 2, the speed is 0.4.
        riser.rise_speed = 0.1f * static_cast<float>(1 + random_below(3)) + 0.2f;
        riser.frame = 37;
    }
    for (int slot = 1; slot <= 3; ++slot) stage_tables.decorations[slot].y = start_y[slot];
}

}  // namespace

void reset_liquid_tiles() {
    const float top = stage_kind(play.stage).liquid == Liquid::lava ? 130.0f : 102.0f;
    for (int row = 0; row <= 7; ++row) {
        for (int column = 0; column <= 4; ++column) {
            // Five tiles to a row, counted from 1: row 0, column 0 is slot 1, and row 7, column 4
            // is slot 40, the last.
            ObjectRecord& tile = stage_tables.liquid_tiles[5 * row + column + 1];
            tile.x = static_cast<float>(100 * column);
            tile.y = top + static_cast<float>(6 * row);
            tile.speed = 1.0f + 0.2f * static_cast<float>(row);
        }
    }
}

// Expects play.stage to be set to 1..6. A respawn goes through the same steps as a fresh start up
// to the reading of the map and then returns, so whatever must survive a lost life may be reset
// only after that point.
Result<void> load_stage(std::int32_t mode) {
    StageTables& t = stage_tables;
    const std::int32_t stage = play.stage;
    assert(stage >= 1 && stage <= stage_count);

    set_pages(1, 0);
    clear_screen();
    seed_random(timer_seconds());

    // Has to come before add_weather, which counts on filling the pool from slot 1.
    for (ParticleRecord& particle : t.particles) particle.active = 0;
    for (ObjectRecord& enemy : t.enemies) enemy.active = 0;
    t.slow_enemies = 0;
    t.slow_enemies_timer = 0;
    t.bonus.alive = 0;
    t.bonus.timer = 0;
    t.game_over = 0;

    const StageSetup& setup = stage_setups[stage];
    const StageKind& kind = stage_kind(stage);
    t.player.facing = setup.hero_facing;
    t.expected_map_checksum = kind.shipped.map_checksum;
    t.expected_food_count = kind.shipped.food_count;
    if (kind.liquid == Liquid::lava) reset_liquid_tiles();
    // Weather also depends on the detail level: at any value but 1 the stage starts without these
    // particles, and their random draws are not made.
    if (kind.weather != Weather::none && settings.detail_level == 1) add_weather(stage);
    t.food_frame = setup.food_frame;
    t.eaten_food_frame = setup.eaten_food_frame;
    place_enemies(stage);
    const std::string map_name = level_map_name(stage);
    const std::string pick_name = level_pick_name(stage);
    // The hero's place must be known before set_start_camera, which derives the vertical scroll
    // from it.
    t.player.x = setup.hero_x;
    t.player.y = setup.hero_y;
    load_world_files(stage);

    load_palette(base_path + settings.palette_file);
    set_common_values();
    set_start_camera();

    // An oversized map leaves the tables as they were; on a restart that keeps the map
    // verified when the stage began, and a fresh start rejects it below.
    const Result<void> map_read = read_level_map(map_name);
    // A respawn ends here with success whatever the map read gave. Food, the eaten count and the
    // decorations are untouched, so eaten items stay eaten.
    if (mode != load_full) return {};

    if (kind.decor == Decor::fliers) place_fliers();
    if (kind.decor == Decor::puffs) place_risers();
    t.food_eaten = 0;
    // The table and its count are cleared together before the pick file is read, because
    // read_pick_file appends after food_count and would otherwise add to the previous stage's
    // items.
    for (ObjectRecord& item : t.food) item.active = 0;
    t.food_count = 0;
    const Result<void> pick_read = read_pick_file(pick_name);

    // A file that does not fit fails the check too; the failure says which file and why.
    if (!map_read) return map_read;
    // Both files have been read by now; when both fail, the map's failure is the one reported.
    if (!pick_read) return pick_read;
    // Reached only when both extents were accepted, so this catches files of a valid shape whose
    // cell sum or food count differs from the stage's row in stage_kinds.
    if (!level_files_pass_check()) {
        return failure("the level files of stage " + std::to_string(stage) + " are not the shipped ones");
    }
    return {};
}
