// SPDX-License-Identifier: MIT
// What the world table's tests share: commands, temporary folders, a PostgreSQL of their own,
// a server on 127.0.0.1, and a whole game's run as the game writes it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "service.h"
#include "verifier.h"

namespace world_table_test {

namespace fs = std::filesystem;
using json = nlohmann::json;


inline const fs::path game_keys = fs::path(TUVAK_SOURCE_DIR) / "tests/replays/game.keys";
constexpr const char* game_frames = "34629";

struct Command {
    int status = -1;
    std::string out;  // stdout and stderr together
};

inline Command run_command(const std::string& line) {
    Command result;
    FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder the replay account (nobody, when the tests run as root) can reach.
inline fs::path open_temp_folder(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return pattern;
}

inline int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// A PostgreSQL of its own in a temporary folder, as an unprivileged user, for the suite.
class TemporaryPostgres {
public:
    TemporaryPostgres() {
        folder_ = open_temp_folder("tuvak-pg");
        const std::string bin = "/usr/lib/postgresql/15/bin/";
        as_user_ = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
        if (geteuid() == 0) run_command("chown nobody:nogroup " + folder_.string());
        port_ = free_port();
        const Command init = run_command(as_user_ + bin + "initdb -D " + (folder_ / "data").string() + " -A trust -U tuvak");
        if (init.status != 0) {
            error_ = "initdb: " + init.out;
            return;
        }
        const Command start = run_command(as_user_ + bin + "pg_ctl -D " + (folder_ / "data").string() + " -o \"-k " +
                                          folder_.string() + " -p " + std::to_string(port_) +
                                          " -c listen_addresses=127.0.0.1\" -l " + (folder_ / "log").string() +
                                          " -w start");
        if (start.status != 0) error_ = "pg_ctl start: " + start.out;
    }
    ~TemporaryPostgres() {
        run_command(as_user_ + "/usr/lib/postgresql/15/bin/pg_ctl -D " + (folder_ / "data").string() + " -m fast stop");
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const std::string& error() const { return error_; }
    // A fresh database for one test.
    std::string new_database() {
        const std::string name = "t" + std::to_string(++databases_);
        pqxx::connection admin(address("postgres"));
        pqxx::nontransaction work(admin);
        work.exec0("CREATE DATABASE " + name);
        return address(name);
    }

private:
    std::string address(const std::string& database) const {
        return "postgresql://tuvak@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }
    fs::path folder_;
    std::string as_user_;
    int port_ = 0;
    int databases_ = 0;
    std::string error_;
};

inline TemporaryPostgres& postgres() {
    static TemporaryPostgres server;
    return server;
}

enum class Database { sqlite, postgres };

// One server in this process on a free port of 127.0.0.1, serving on a thread.
class RunningService {
public:
    explicit RunningService(ServiceOptions options) {
        Result<std::unique_ptr<ScoreService>> created = ScoreService::create(options);
        if (!created) {
            error_ = created.error();
            return;
        }
        service_ = std::move(created).value();
        thread_ = std::thread([this] { service_->serve(); });
        // Serving once it answers.
        httplib::Client probe(url());
        for (int i = 0; i < 100 && !probe.Get("/healthz"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~RunningService() {
        if (!service_) return;
        service_->stop();
        thread_.join();
    }
    const std::string& error() const { return error_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

private:
    std::string error_;
    std::unique_ptr<ScoreService> service_;
    std::thread thread_;
};

// The game and its data, read-only, and a work folder: what every server of a test shares.
struct Setting {
    fs::path folder = open_temp_folder("tuvak-scores-test");
    fs::path game = folder / "game";
    Setting() { EXPECT_TRUE(copy_game_read_only(TUVAK_GAME_DIR, game.string()).ok()); }
    ~Setting() {
        run_command("chmod -R u+w " + folder.string());
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    ServiceOptions options(const std::string& database) const {
        ServiceOptions chosen;
        chosen.database = database;
        chosen.port = 0;
        chosen.verifier.game_folder = game.string();
        chosen.verifier.work_folder = folder.string();
        // A test sends more than a player would; the limits have a test of their own.
        chosen.posts_per_minute = 6000;
        chosen.post_burst = 100;
        return chosen;
    }
};

// A whole game's run as the game writes it: played offline, so it waits in the folder.
inline const std::string& whole_game_run() {
    static const std::string run = [] {
        const fs::path folder = open_temp_folder("tuvak-run");
        fs::copy(TUVAK_GAME_DIR, folder / "game", fs::copy_options::recursive);
        const Command played = run_command("cd " + (folder / "game").string() + " && ./tuvak --headless --script " +
                                           game_keys.string() + " --frames " + game_frames +
                                           " --scores http://127.0.0.1:1/");
        EXPECT_NE(played.out.find("the run waits in"), std::string::npos) << played.out;
        std::string text;
        for (const auto& entry : fs::directory_iterator(folder / "game/runs-waiting")) text = slurp(entry.path());
        fs::remove_all(folder);
        return text;
    }();
    return run;
}

inline json get_json(const std::string& url, const std::string& path) {
    httplib::Client client(url);
    const httplib::Result answer = client.Get(path);
    if (!answer) return json{};
    return json::parse(answer->body, nullptr, false);
}

inline std::int64_t post_run(const std::string& url, const std::string& run) {
    httplib::Client client(url);
    const httplib::Result answer = client.Post("/api/runs", run, "text/plain");
    if (!answer || answer->status != 202) return 0;
    return json::parse(answer->body)["id"].get<std::int64_t>();
}

// The run's answer once it is no longer queued (or after 30 s).
inline json wait_for_verdict(const std::string& url, std::int64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    json run;
    while (std::chrono::steady_clock::now() < deadline) {
        run = get_json(url, "/api/runs/" + std::to_string(id));
        if (run.is_object() && run["state"] != "queued") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return run;
}

// The run with its first line starting so replaced by the given lines (none: removed).
inline std::string replace_line(const std::string& run, const std::string& starting, const std::string& by) {
    std::string out;
    std::istringstream lines(run);
    bool replaced = false;
    for (std::string line; std::getline(lines, line);) {
        if (!replaced && line.starts_with(starting)) {
            out += by;
            replaced = true;
        } else {
            out += line + "\n";
        }
    }
    return out;
}

// The run's head and keys before frame, then the given last line.
inline std::string cut_before(const std::string& run, std::int64_t frame, const std::string& last) {
    std::string out;
    std::istringstream lines(run);
    for (std::string line; std::getline(lines, line);) {
        const bool is_frame_line = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        if (!is_frame_line || std::stoll(line) < frame) out += line + "\n";
    }
    return out + last;
}

// A player's session as a key script: the start stage and a table any score beats, the given
// menu keys, the game's keys (game.keys unless named) from its START GAME on shifted by offset
// frames and cut at play_until, then the game quit (Y to every question), the name A entered
// and the table left.
inline std::string session_script(const std::string& menu_keys, std::int64_t offset, std::int64_t play_until,
                                  int stage = 1, const std::string& game = slurp(game_keys)) {
    std::string script = "STAGE " + std::to_string(stage) + "\nPLACE 1 A 10\nPLACE 2 B 10\nPLACE 3 C 10\nPLACE 4 D 10\n" +
                         menu_keys;
    std::istringstream lines(game);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        const std::int64_t frame = std::stoll(line);
        if (frame >= play_until) break;
        const std::size_t keys = line.find_first_not_of("0123456789");
        script += std::to_string(frame + offset) + (keys == std::string::npos ? "" : line.substr(keys)) + "\n";
    }
    const std::int64_t quit = offset + play_until + 100;
    script += std::to_string(quit) + " ESC\n" + std::to_string(quit + 5) + "\n";
    for (std::int64_t frame = quit + 100; frame < quit + 3000; frame += 40) {
        script += std::to_string(frame) + " Y\n" + std::to_string(frame + 5) + "\n";
    }
    const std::int64_t name = quit + 3100;
    for (const auto& [at, key] : {std::pair{0, "ENTER"}, {20, "UP"}, {30, "RIGHT"}, {40, "ENTER"}, {200, "ENTER"}}) {
        script += std::to_string(name + at) + " " + key + "\n" + std::to_string(name + at + (at == 20 || at == 30 ? 1 : 5)) + "\n";
    }
    return script + std::to_string(name + 2000) + " END\n";
}

// What the player's own game printed: the last entry line of --entries.
inline std::string own_entry(const std::string& output) {
    std::string entry;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("entry ")) entry = line;
    }
    return entry;
}

// The entry line of a verified run as the server answers it.
inline std::string server_entry(const json& run) {
    if (!run.is_object() || run["state"] != "verified") return run.dump();
    return "entry stage=" + std::to_string(run["stage"].get<int>()) + " score=" +
           std::to_string(run["score"].get<std::int64_t>()) + " name=" + format_script_word(run["name"].get<std::string>());
}

}  // namespace world_table_test
