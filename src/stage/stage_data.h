// SPDX-License-Identifier: MIT
// The records and tables of a stage in play: one program-wide instance of each.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

using std::int32_t;

// Movement states of the hero and the enemies.
namespace body_state {
constexpr int32_t on_pod = 1;
constexpr int32_t walking = 2;
constexpr int32_t in_shaft = 3;
constexpr int32_t falling = 4;
constexpr int32_t seeking_shaft = 6;
}  // namespace body_state

// The hero, enemies, food, decorations, liquid tiles and the pickup; each role uses some fields.
struct ObjectRecord {
    float x = 0;
    float y = 0;
    float speed = 0;
    float rise_speed = 0;
    int32_t alive = 0;
    int32_t active = 0;
    float vy = 0;  // upward positive
    int32_t frame = 0;
    int32_t kind = 0;
    int32_t facing = 0;  // 1 right, 2 left
    int32_t state = 0;   // a body_state
    int32_t column = 0;
    int32_t row = 0;
    int32_t floor_y = 0;
    float launch_speed = 0;
    int32_t death_timer = 0;
    int32_t timer = 0;
    int32_t chaser = 0;  // 2 always follows the hero, 1 by chance
    bool operator==(const ObjectRecord&) const = default;
};

struct ParticleRecord {
    float x = 0;
    float y = 0;
    float speed = 0;
    float vy = 0;
    int32_t home_x = 0;
    int32_t frame = 0;
    int32_t kind = 0;  // 1 eaten food, 2 spark, 6 front weather, 7 back weather
    int32_t direction = 0;  // 0 none, 1 left, 2 right
    int32_t life = 0;
    int32_t active = 0;
    bool operator==(const ParticleRecord&) const = default;
};

constexpr int map_size = 21;  // columns and rows 0..20
constexpr int enemy_slots = 5;
constexpr int food_slots = 50;
constexpr int decoration_slots = 5;
constexpr int liquid_tile_slots = 40;
constexpr int particle_slots = 100;
constexpr std::int32_t play_enemy_slots = 4;  // enemy slot 5 exists but never plays
constexpr std::int32_t kind_back_weather = 7;   // the particle kind the layers' weather is

// Slots count from 1; element 0 of every table is unused.
struct StageTables {
    // Camera.
    int32_t scroll_y = 0;
    int32_t scroll_x = 0;
    int32_t scroll_y_max = 0;
    int32_t layer_scroll_y = 0;
    int32_t layer_scroll_max = 0;

    std::array<std::array<int32_t, map_size>, map_size> level_map{};  // [column][row]
    int32_t map_last_column = 0;
    int32_t map_last_row = 0;

    ObjectRecord player;
    std::array<ObjectRecord, enemy_slots + 1> enemies{};
    std::array<ObjectRecord, food_slots + 1> food{};
    std::array<ObjectRecord, decoration_slots + 1> decorations{};
    std::array<ObjectRecord, liquid_tile_slots + 1> liquid_tiles{};
    std::array<ParticleRecord, particle_slots + 1> particles{};
    ObjectRecord bonus;  // alive is "shown", timer counts frames since it showed or vanished

    int32_t food_count = 0;
    int32_t food_eaten = 0;
    int32_t food_frame = 0;
    int32_t eaten_food_frame = 0;
    int32_t map_checksum = 0;
    int32_t expected_map_checksum = 0;
    int32_t expected_food_count = 0;
    float player_gravity = 0;
    float enemy_gravity = 0;
    int32_t pod_row = 0;
    int32_t left_pod_level = 0;  // 0 brown, 1 blue, 2 yellow, 3 red
    int32_t right_pod_level = 0;
    int32_t left_pod_frame = 0;  // 16 idle, 17 half pressed, 18 pressed
    int32_t right_pod_frame = 0;
    int32_t stage_cleared = 0;
    int32_t clear_timer = 0;
    int32_t game_over = 0;
    int32_t slow_enemies = 0;
    int32_t slow_enemies_timer = 0;

    bool operator==(const StageTables&) const = default;
};
static_assert(std::is_trivially_copyable_v<StageTables>);


// Takes the first free particle slot from 1 upward; with all 100 in use the particle is lost.
void spawn_particle(int32_t kind, float x, float y, int32_t life, float vy, int32_t direction,
                    float speed);
