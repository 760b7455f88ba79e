// SPDX-License-Identifier: MIT
// Keys, the clock, sleeping and random numbers.
#pragma once

#include <cstdint>
#include <initializer_list>

// Set-1 scan codes of the keys the game reads.
namespace key {
constexpr int escape = 1;
constexpr int y = 21;
constexpr int enter = 28;
constexpr int s = 31;
constexpr int n = 49;
constexpr int space = 57;
constexpr int up = 72;
constexpr int left = 75;
constexpr int right = 77;
constexpr int down = 80;
}  // namespace key

// --- Keys, clock, sleep, random numbers.
bool key_down(int code);
// True when any of the keys is held (each is read in turn until one is).
bool any_key_down(std::initializer_list<int> codes);
// While on, a player at the keyboard who looks away (focus lost, window minimised, tab hidden)
// holds Escape in the keys each retrace reads, so play opens its own pause, the quit question,
// and a recording keeps the key line that did it. Play turns it on for its own frames only.
void set_pause_when_away(bool on);
double timer_seconds();
void sleep_ms(int ms);
void seed_random(double seed);
double random_unit();  // next 15-bit value / 32768
// r(n): a fresh draw 0..n-1, the floor of random_unit() * n.
inline std::int32_t random_below(std::int32_t n) { return static_cast<std::int32_t>(random_unit() * n); }
// Blocks, one retrace per poll, until none of the keys is held.
void wait_keys_released(std::initializer_list<int> codes);
