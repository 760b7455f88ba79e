// SPDX-License-Identifier: MIT
#include "platform/files.h"
#include "platform/fingerprint.h"
#include "platform/input.h"
#include "platform/video.h"
#include "shell/run_record.h"

#include "assets/high_score_file.h"
#include "assets/settings.h"
#include "shell/game_flow.h"
#include "assets/loaded_records.h"
#include "stage/play_records.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct RunRecord {
    bool on = false;
    SessionStart start;
    RunHead head;
    GameStart game;
    std::string key_lines;
    std::function<void(const GameResult&)> entry_handler;
    PlayedGame played;
    std::uint64_t course = 0;
};
RunRecord record;

// The files play reads: the palettes and the font beside the program, the pictures, and the
// data folder's tables but for the high scores and the settings (the timing field is named on
// its own). What the game or the player writes (screenshots, waiting runs, the window place)
// stays out.
bool is_play_data(const std::filesystem::path& relative) {
    const std::string path = relative.generic_string();
    const std::string extension = relative.extension().string();
    if (path.find('/') == std::string::npos) return extension == ".PAL" || extension == ".FNT";
    if (path.starts_with("Graphic/")) return true;
    return path.starts_with("data/") && (extension == ".dat" || extension == ".DAT") && path != "data/hs.DAT" &&
           path != "data/setup.dat";
}


std::string hex_digits(std::uint64_t hash) {
    constexpr char hex[] = "0123456789abcdef";
    std::string digits(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<std::size_t>(i)] = hex[hash & 0xF];
    return digits;
}

}  // namespace

Result<std::string> digest_data_folder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path relative = fs::relative(it->path(), folder, ec);
        if (ec) break;
        if (is_play_data(relative)) files.emplace_back(relative.generic_string(), it->path());
    }
    if (ec) return failure("cannot list the data folder " + folder + ": " + ec.message());
    // Sorted by name, so the digest does not depend on the order the folder lists them in.
    std::sort(files.begin(), files.end());
    std::uint64_t hash = fingerprint_start;
    for (const auto& [name, path] : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) return failure("cannot read the data file " + path.string());
        // Name, a separator, size, a separator, bytes: no two folders give the same stream.
        const std::string label = name + '\0' + std::to_string(bytes.size()) + '\0';
        mix_fingerprint(hash, label.data(), label.size());
        mix_fingerprint(hash, bytes.data(), bytes.size());
    }
    return hex_digits(hash);
}

void start_run_record(const SessionStart& start, const RunHead& head) {
    record.on = true;
    record.start = start;
    record.head = head;
    record.game = {};
    record.key_lines.clear();
    set_key_listener([](std::int64_t frame, KeySet keys) { record.key_lines += format_script_line(frame, keys) + '\n'; });
}

bool is_run_record_on() { return record.on; }

std::string finish_run_record(const GameResult& result) {
    std::string run = "# a run of tuvak: the keys of a game from its start to its name entry\n";
    run += format_run_head(record.head) + format_session_start(record.start) + format_game_start(record.game);
    run += "# claimed: " + entry_line(result) + "\n";
    run += record.key_lines;
    run += std::to_string(retrace_count() + 1) + " END\n";
    return run;
}

void note_game_start() {
    const std::int64_t frame = retrace_count();
    record.played = {frame,
                     frame,
                     start_stage,
                     settings.game_speed,
                     settings.detail_level,
                     settings.scroll_continuous,
                     settings.no_sleep_flag != 0 ? 1 : 0,
                     {}};
    record.course = fingerprint_start;
    if (!record.on) return;
    record.game = {true,
                   frame,
                   slept_milliseconds(),
                   random_generator_state(),
                   settings.game_speed,
                   settings.detail_level,
                   settings.scroll_continuous,
                   settings.palette_file};
    // The table as it is now decides whether the name is asked: earlier games may have changed it.
    if (const Result<HighScoreTable> table = read_high_scores(); table) record.start.table = table.value();
    record.key_lines = format_script_line(frame, held_keys()) + '\n';
}

void note_play_frame() {
    // Records of plain 4-byte fields: their bytes are their values.
    static_assert(sizeof(ObjectRecord) == 18 * 4);
    const StageTables& t = stage_tables;
    const std::array<std::int32_t, 4> counts{play.stage, play.lives, play.score, play.respawn_due};
    mix_fingerprint(record.course, counts.data(), sizeof counts);
    mix_fingerprint(record.course, &t.player, sizeof t.player);
    mix_fingerprint(record.course, t.enemies.data(), sizeof t.enemies);
}

void note_game_end() {
    record.played.end_frame = retrace_count();
    record.played.course = hex_digits(record.course);
}

const PlayedGame& played_game() { return record.played; }

void play_recorded_game(const GameStart& game, const KeyScript& script) {
    settings.game_speed = game.game_speed;
    settings.detail_level = game.detail_level;
    settings.scroll_continuous = game.scroll_continuous;
    settings.palette_file = game.palette_file;
    set_run_clock(game.frame, game.slept_ms);
    // The keys held at that retrace take effect at once, as they had in the session.
    use_key_script(script);
    set_random_generator_state(game.random);
    run_game();
}

Result<void> check_run_head(const RunHead& start, const std::string& data_folder) {
    if (!start.version.empty() && start.version != TUVAK_VERSION) {
        return failure("the run was played on version " + start.version + ", this game is version " TUVAK_VERSION);
    }
    if (start.data_digest.empty()) return {};
    const Result<std::string> digest = digest_data_folder(data_folder);
    if (!digest) return failure(digest.error());
    if (digest.value() != start.data_digest) {
        return failure("the run was played with data " + start.data_digest + ", this game's data is " + digest.value());
    }
    return {};
}

void set_game_entry_handler(std::function<void(const GameResult&)> handler) {
    record.entry_handler = std::move(handler);
}

void report_game_entry(const GameResult& result) {
    if (record.entry_handler) record.entry_handler(result);
}
