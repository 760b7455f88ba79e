// SPDX-License-Identifier: MIT
// The state of one game and the animation counters shared by every screen.
#pragma once

#include <cstdint>
#include <type_traits>

struct PlayState {
    std::int32_t stage = 1;  // 1..6; 7 for the moment after stage 6 is cleared
    std::int32_t lives = 0;
    std::int32_t score = 0;
    std::int32_t screenshot_number = 1;  // never reset by a new game
    std::int32_t respawn_due = 0;  // set by the death sequence, taken by play_frame
    bool operator==(const PlayState&) const = default;
};
static_assert(std::is_trivially_copyable_v<PlayState>);


// Program-wide counters: they start at 0 and carry over from screen to screen.
struct AnimCounters {
    std::int32_t anim_tick = 0;
    std::int32_t anim_tick12 = 0;
    std::int32_t anim_tick10 = 0;
    std::int32_t half_step = 0;
    std::int32_t wobble_phase = 0;
    std::int32_t walk_phase = 0;
    std::int32_t walk_phase_b = 0;
    std::int32_t walk_phase_c = 0;
    std::int32_t hero_walk_phase = 0;
    std::int32_t aux_phase = 0;
    std::int32_t bob_phase_3 = 0;
    std::int32_t bob_phase = 0;
    bool operator==(const AnimCounters&) const = default;
};
static_assert(std::is_trivially_copyable_v<AnimCounters>);

// A phase runs 1, 2, 3, 4, 1, ...; one of 0 becomes 1.
constexpr std::int32_t advance_phase(std::int32_t phase) { return (phase & 3) + 1; }
// Screen y offset of a bob phase: 1 -> 0, 2 -> +1, 3 -> 0, 4 -> -1, anything else 0.
constexpr std::int32_t bob_offset(std::int32_t phase) {
    if (phase == 2) return 1;
    if (phase == 4) return -1;
    return 0;
}
