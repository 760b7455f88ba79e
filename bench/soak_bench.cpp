// SPDX-License-Identifier: MIT
// A soak: a million headless frames of whole games in one process, the recorded game of
// tests/replays played from the main menu again and again, each from a fresh start and the
// shipped high-score table. Reports the resident memory after the first game and after the
// last one, which should match; fails when a game does not end the way its recording does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "screens/high_scores.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t soak_frames = 1'000'000;
const std::string replays_dir = std::string(TUVAK_SOURCE_DIR) + "/tests/replays/";

// The game's line of the replay table: "game.keys --frames N -> SUMMARY".
bool read_recorded_game(std::int64_t& frames, std::string& summary) {
    std::ifstream table(replays_dir + "expected.txt");
    const std::string prefix = "game.keys --frames ";
    for (std::string line; std::getline(table, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) return false;
        frames = std::stoll(line.substr(prefix.size(), arrow - prefix.size()));
        summary = line.substr(arrow + 4);
        return true;
    }
    return false;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where there is none.
std::int64_t status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

// One game from program start: the shipped table, fresh records, the recorded keys.
std::string play_recorded_game(std::int64_t frames, const std::string& shipped_table) {
    std::ofstream(high_score_file, std::ios::binary | std::ios::trunc) << shipped_table;
    play = {};
    stage_tables = {};
    counters = {};
    settings = {};
    start_stage = 1;
    RunOptions options;
    options.script_file = replays_dir + "game.keys";
    options.frame_limit = frames;
    const Result<void> started = start_run(make_headless_backend(), options);
    if (!started) return started.error();
    std::string error;
    try {
        const Result<void> ready = start_up(StartOptions{});
        if (ready) run_main_menu();
        error = ready.error();
    } catch (const ProgramEnd&) {
    }
    finish_run();
    return error;
}

void soak_repeated_games(benchmark::State& state) {
    std::int64_t game_frames = 0;
    std::string expected;
    if (!read_recorded_game(game_frames, expected)) {
        state.SkipWithError("tests/replays/expected.txt has no line for game.keys");
        return;
    }
    const fs::path old_dir = fs::current_path();
    const fs::path work = fs::temp_directory_path() / ("tuvak-soak-" + std::to_string(std::random_device{}()));
    fs::copy(TUVAK_GAME_DIR, work, fs::copy_options::recursive);
    fs::current_path(work);
    std::ifstream shipped(high_score_file, std::ios::binary);
    const std::string shipped_table{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};

    std::int64_t frames = 0;
    std::int64_t games = 0;
    std::int64_t rss_start_kb = 0;
    for (auto _ : state) {
        while (frames < soak_frames) {
            const std::string error = play_recorded_game(game_frames, shipped_table);
            const std::string summary = summary_line();
            if (!error.empty() || summary != expected) {
                state.SkipWithError(("game " + std::to_string(games + 1) + " ended with '" + summary +
                                     "', expected '" + expected + "' " + error).c_str());
                break;
            }
            frames += retrace_count();
            ++games;
            if (games == 1) rss_start_kb = status_kb("VmRSS");
        }
    }
    const std::int64_t rss_end_kb = status_kb("VmRSS");
    const std::int64_t rss_peak_kb = status_kb("VmHWM");
    reset_platform();
    fs::current_path(old_dir);
    std::error_code ec;
    fs::remove_all(work, ec);

    state.counters["frames"] = static_cast<double>(frames);
    state.counters["games"] = static_cast<double>(games);
    state.counters["rss_start_kB"] = static_cast<double>(rss_start_kb);
    state.counters["rss_end_kB"] = static_cast<double>(rss_end_kb);
    std::fprintf(stderr,
                 "soak: %lld frames in %lld games; VmRSS %lld kB after the first game, %lld kB after "
                 "the last; VmHWM %lld kB\n",
                 static_cast<long long>(frames), static_cast<long long>(games), static_cast<long long>(rss_start_kb),
                 static_cast<long long>(rss_end_kb), static_cast<long long>(rss_peak_kb));
}
BENCHMARK(soak_repeated_games)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
