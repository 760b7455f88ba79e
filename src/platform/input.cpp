// SPDX-License-Identifier: MIT
#include "platform/input.h"

#include <cmath>

#include "platform/core_state.h"
#include "platform/run_state.h"

// Answers questions about held keys and passed time from current_run, and draws random numbers
// from a single generator state. Asking about a key also marks it in current_run.read. Time is the
// sum of retraces and requested sleeps, not a system clock, so timer_seconds moves only as the run
// does.
void set_pause_when_away(bool on) { current_run.pause_when_away = on; }

bool key_down(int code) {
    current_run.read |= key_bit(code);
    return (current_run.held & key_bit(code)) != 0;
}

bool any_key_down(std::initializer_list<int> codes) {
    for (const int code : codes) {
        if (key_down(code)) return true;
    }
    return false;
}

void wait_keys_released(std::initializer_list<int> codes) {
    while (any_key_down(codes)) wait_retrace();
}

double timer_seconds() {
    return static_cast<double>(current_run.retraces) / 60.0 + static_cast<double>(current_run.slept_ms) / 1000.0;
}

void sleep_ms(int ms) {
    if (ms <= 0) return;
    current_run.slept_ms += ms;
    backend().sleep(ms);
}

// --- Random numbers: the classic 32-bit linear congruential generator, top 15 bits out.
namespace {
std::uint32_t random_state = 0;

std::uint32_t next_random() {
    // Unsigned arithmetic wraps at 2^32. From state 0 the new state is 2531011 and the draw is
    // 2531011 >> 16 = 38.
    random_state = random_state * 214013u + 2531011u;
    return (random_state >> 16) & 0x7fff;
}
}  // namespace

void reset_random_state() { random_state = 0; }

std::uint32_t random_generator_state() { return random_state; }
void set_random_generator_state(std::uint32_t state) { random_state = state; }

void seed_random(double seed) {
    // The fraction is dropped, so 3.9 seeds like 3; fmod then keeps the value inside the integer
    // cast's range.
    const double whole = std::trunc(seed);
    // Any seed works; the clock's few thousand seconds are what the game passes.
    random_state = std::isfinite(whole)
                       ? static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(whole, 4294967296.0)))
                       : 0;
    next_random();
}

double random_unit() { return next_random() / 32768.0; }
