// SPDX-License-Identifier: MIT
// Mixing one second of the busiest moment: a world theme with eight effects sounding, the
// loudest and longest, started again every half second. The counter is that second's cost
// as a share of one second of real time on one core (the goal: under 0.5 %).
#include <array>
#include <ctime>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "sound/render.h"
#include "sound/sound.h"

namespace {

void BM_MixBusiestSecond(benchmark::State& state) {
    Result<SoundBank> loaded = load_sound_bank(std::string(TUVAK_GAME_DIR) + "/" + sound_file_name);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    const auto bank = std::make_unique<SoundBank>(std::move(loaded).value());
    auto mixer = std::make_unique<SoundMixer>();
    reset_mixer(*mixer, bank.get(), 4, true);
    apply_command(*mixer, {CommandKind::music, static_cast<std::int16_t>(Music::world2), 0});
    constexpr std::array<Cue, 8> busy{Cue::tamper, Cue::death, Cue::extra_life, Cue::high_score_saved,
                                      Cue::pickup_slow, Cue::stage_skipped, Cue::pickup_skip, Cue::pod_bounce};
    std::array<std::int16_t, 2 * 800> block{};
    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        for (int retrace = 0; retrace < 60; ++retrace) {
            if (retrace % 30 == 0) {
                for (const Cue cue : busy) apply_command(*mixer, {CommandKind::cue, static_cast<std::int16_t>(cue), 3});
            }
            mix_quietly(*mixer, block.data(), 800);
        }
        benchmark::DoNotOptimize(block);
    }
    // Processor seconds per second of sound, in percent: the ratio to real time.
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    state.counters["percent_of_one_core"] = 100.0 * cpu_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixBusiestSecond)->Unit(benchmark::kMillisecond);

}  // namespace
