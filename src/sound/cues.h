// SPDX-License-Identifier: MIT
// The sounds the game asks for: cues for events and the pieces of music, with the names the
// sound sources use for them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum class Cue : int {
    menu_move,
    menu_select,
    option_change,
    pod_bounce,  // parameter: the bounce count, higher pitch for each
    floor_step,
    food_eaten,
    pickup_appears,
    pickup_500,
    pickup_1000,
    pickup_slow,
    pickup_skip,
    slow_running_out,
    enemy_falls,
    death,
    respawn,
    extra_life,  // also the heart pickup's sound: the game gives lives no other way
    stage_skipped,
    quit_question,
    name_key,
    name_letter,
    name_delete,
    high_score_saved,
    tamper,
    screenshot,
    ending_line,
    ending_walk_off,
};
inline constexpr std::array<std::string_view, 26> cue_names{
    "menu_move",         "menu_select",       "option_change",     "pod_bounce",        "floor_step",
    "food_eaten",        "pickup_appears",    "pickup_500",        "pickup_1000",       "pickup_slow",
    "pickup_skip",       "slow_running_out",  "enemy_falls",       "death",             "respawn",
    "extra_life",        "stage_skipped",     "quit_question",     "name_key",          "name_letter",
    "name_delete",       "high_score_saved",  "tamper",            "screenshot",        "ending_line",
    "ending_walk_off",
};
inline constexpr std::size_t cue_count = cue_names.size();
static_assert(static_cast<std::size_t>(Cue::ending_walk_off) + 1 == cue_count);

// Themes loop from their loop point; stingers play once and leave silence. The waits at a
// stage's end and at game over play a jingle that goes on into a quiet loop until the key.
enum class Music : int {
    menu,
    world1,
    world2,
    world3,
    ending,
    stage_cleared,
    game_over,
    high_score,
    waiting,  // the quiet loop under a wait for a key
};
inline constexpr std::array<std::string_view, 9> music_names{
    "menu", "world1", "world2", "world3", "ending", "stage_cleared", "game_over", "high_score", "waiting",
};
inline constexpr std::size_t music_count = music_names.size();
static_assert(static_cast<std::size_t>(Music::waiting) + 1 == music_count);
