// SPDX-License-Identifier: MIT
// tuvak-scores: the world table's server. Options, the game's read-only copy, SIGTERM, and
// the operator's commands on the database.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service.h"
#include "storage.h"

namespace {

// Runs one operator command on the database, or else the score server until it is told to stop.
// main reads the options first; the first word without dashes ends them and starts a command,
// which run_operator_command carries out with neither game nor port. Otherwise main clears old
// leftovers, copies the game for this process, blocks the stop signals and creates the service, in
// that order. At the end the watcher thread is joined, the service destroyed and the copy removed.
// The exit status is 0 when all went well, 1 when the work failed and 2 when the command line was
// wrong. The defaults in this text are plain words and must be kept in step with the options by
// hand.
const char* usage =
    "usage: tuvak-scores --game DIR [options]\n"
    "       tuvak-scores [--database WHERE] remove ID | hide NAME | backup FILE\n"
    "  remove ID          takes run ID off the table; the run is kept on record\n"
    "  hide NAME          takes every entry under NAME off the table, now and later\n"
    "  backup FILE        copies a SQLite database whole to FILE while servers run\n"
    "  --game DIR         the game folder (the program tuvak and its data) that replays runs\n"
    "  --database WHERE   sqlite:FILE (default sqlite:scores.db) or postgresql://...\n"
    "  --port N           listen on this port (default 8080; 0: any free one, printed)\n"
    "  --host ADDRESS     listen on this address (default 127.0.0.1)\n"
    "  --page DIR         serve the game's page from DIR below /play/\n"
    "  --work DIR         where the game's copy and the replays live (default scores-work)\n"
    "  --verifiers N      verifier threads (default 1)\n"
    "  --queue-limit N    runs waiting before new ones are turned away (default 1000)\n"
    "  --posts-per-minute N  per address (default 30, after a burst of 10)\n"
    "  --lease N          seconds before a verifier's run goes to another (default 300)\n"
    "  --frame-cap N      the most frames a run may last (default 648000, three hours)\n"
    "  --worker NAME      names this server's verifiers in the database\n"
    "  --tls-cert FILE --tls-key FILE  serve HTTPS with this certificate and key (PEM)\n"
    "  --trusted-proxy ADDRESS  a proxy whose X-Forwarded-For names the client (repeatable)\n"
    "  --connections-per-address N  open at once from one client (default 32)\n"
    "  --request-seconds N  the most a request may take to arrive (default 10)\n";

// Takes the whole text or nothing: "12x" converts to 12 but uses two of its three characters, so
// it is refused. Empty text and numbers too big for long long make stoll throw, which also gives
// false. out may already hold the number when the range check fails, so it counts only after true.
bool parse_int(const std::string& text, long long low, long long high, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= low && out <= high;
    } catch (const std::exception&) {
        return false;
    }
}

// An operator's command: works on the database alone, with no game and no port.
int run_operator_command(const std::string& database, const std::string& command, const std::string& value) {
    // Opening also brings a PostgreSQL schema up to date, so a command may be the first to migrate
    // a database.
    Result<std::unique_ptr<Storage>> opened = open_storage(database);
    if (!opened) {
        std::fprintf(stderr, "tuvak-scores: %s\n", opened.error().c_str());
        return 1;
    }
    Storage& storage = *opened.value();
    Result<void> done;
    if (command == "remove") {
        long long id = 0;
        // Ids start at 1, so 0 and negative numbers are turned down before the database is asked;
        // this counts as wrong usage and gives 2, not 1.
        if (!parse_int(value, 1, INT64_MAX, id)) {
            std::fprintf(stderr, "tuvak-scores: remove takes a run's number, not '%s'\n", value.c_str());
            return 2;
        }
        done = storage.remove_run(id);
        if (done) std::printf("tuvak-scores: run %lld is off the table\n", id);
    } else if (command == "hide") {
        const Result<std::int64_t> hidden = storage.hide_name(value);
        // hide_name returns a count where the other commands return nothing, so only its failure
        // is carried over into done for the shared report below.
        if (!hidden) done = hidden.failed();
        if (hidden) std::printf("tuvak-scores: %s is hidden (%lld entries off the table)\n", value.c_str(),
                                static_cast<long long>(hidden.value()));
    } else {
        // Any word other than remove and hide ends up here; main lets just the three known
        // commands through.
        done = storage.backup(value);
        if (done) std::printf("tuvak-scores: backed up to %s\n", value.c_str());
    }
    if (!done) {
        std::fprintf(stderr, "tuvak-scores: %s\n", done.error().c_str());
        return 1;
    }
    return 0;
}

// Game copies of servers that are gone (killed outright, or on a machine that restarted),
// and replay folders older than any replay lasts: nobody else removes them. A work folder
// belongs to the servers of one machine.
void remove_leftover_copies(const std::filesystem::path& work, std::chrono::seconds longest_replay) {
    std::error_code ec;
    // Paths are gathered first and removed after the loop, because changing a folder while
    // iterating over it leaves unspecified what the iterator still sees.
    std::vector<std::filesystem::path> leftovers;
    const auto replays_before = std::filesystem::file_time_type::clock::now() - longest_replay;
    for (const auto& entry : std::filesystem::directory_iterator(work, ec)) {
        const std::string name = entry.path().filename().string();
        long long pid = 0;
        // When the time cannot be read, last_write_time returns the earliest possible time, which
        // would look old enough to remove. That is why ec is tested after the comparison and not
        // before it.
        if (name.starts_with("replay-") && entry.last_write_time(ec) < replays_before && !ec) {
            leftovers.push_back(entry.path());
        }
        // What follows "game-" must be a process number and nothing else: "game-1234" is
        // considered, "game-12a" is left alone. Replay folders go no further than this line, so no
        // path is listed twice.
        if (!name.starts_with("game-") || !parse_int(name.substr(5), 1, INT32_MAX, pid)) continue;
        // Signal 0 delivers nothing and just asks whether the process exists. EPERM means it does
        // but belongs to another account, so its copy stays. errno is read only after kill has
        // failed.
        if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
        leftovers.push_back(entry.path());
    }
    for (const std::filesystem::path& leftover : leftovers) {
        std::fprintf(stderr, "tuvak-scores: removing %s, left by a server that is gone\n", leftover.c_str());
        remove_game_copy(leftover.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    ServiceOptions options;
    std::string game;
    std::string work = "scores-work";
    std::vector<std::string> command;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the check for a value, since this is the one option that takes none.
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Everything from this word on belongs to the command, so options have to come before it.
        // A value never gets here, because each option steps over its own.
        if (!arg.starts_with("--")) {
            command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "tuvak-scores: %s needs a value\n%s", arg.c_str(), usage);
            return 2;
        }
        const std::string value = args[++i];
        long long number = 0;
        // Prints its own complaint, so a caller has only to return 2; on success the parsed value
        // is in number.
        const auto numeric = [&](long long low, long long high) {
            if (parse_int(value, low, high, number)) return true;
            std::fprintf(stderr, "tuvak-scores: %s takes a number from %lld to %lld, not '%s'\n", arg.c_str(), low,
                         high, value.c_str());
            return false;
        };
        if (arg == "--game") {
            game = value;
        } else if (arg == "--database") {
            options.database = value;
        } else if (arg == "--host") {
            options.host = value;
        } else if (arg == "--page") {
            options.page_folder = value;
        } else if (arg == "--work") {
            work = value;
        } else if (arg == "--tls-cert") {
            options.tls_cert = value;
        } else if (arg == "--tls-key") {
            options.tls_key = value;
        } else if (arg == "--trusted-proxy") {
            options.trusted_proxies.push_back(value);
        } else if (arg == "--connections-per-address") {
            if (!numeric(1, 100000)) return 2;
            options.connections_per_address = static_cast<int>(number);
        } else if (arg == "--request-seconds") {
            if (!numeric(1, 3600)) return 2;
            options.request_seconds = static_cast<int>(number);
        } else if (arg == "--worker") {
            options.worker_name = value;
        } else if (arg == "--port") {
            // Port 0 lets the system choose; the address printed later therefore asks the service
            // for its port instead of using this option.
            if (!numeric(0, 65535)) return 2;
            options.port = static_cast<int>(number);
        } else if (arg == "--verifiers") {
            if (!numeric(0, 64)) return 2;
            options.verifiers = static_cast<int>(number);
        } else if (arg == "--queue-limit") {
            if (!numeric(1, 100000000)) return 2;
            options.queue_limit = number;
        } else if (arg == "--posts-per-minute") {
            if (!numeric(1, 1000000)) return 2;
            options.posts_per_minute = static_cast<double>(number);
            // The burst is ten seconds' worth of the rate but at least 10: 30 a minute gives 5 and
            // so 10, while 600 a minute gives 100.
            options.post_burst = std::max(10.0, options.posts_per_minute / 6);
        } else if (arg == "--lease") {
            if (!numeric(1, 86400)) return 2;
            options.lease_seconds = static_cast<int>(number);
        } else if (arg == "--frame-cap") {
            if (!numeric(1, INT64_C(1) << 40)) return 2;
            options.verifier.frame_cap = number;
        } else {
            std::fprintf(stderr, "tuvak-scores: unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        }
    }
    if (!command.empty()) {
        const bool known = command[0] == "remove" || command[0] == "hide" || command[0] == "backup";
        // A command is its word and exactly one value, so "remove 12" passes and "remove 12 13"
        // does not.
        if (!known || command.size() != 2) {
            std::fprintf(stderr, "tuvak-scores: unknown command '%s'\n%s", command[0].c_str(), usage);
            return 2;
        }
        return run_operator_command(options.database, command[0], command[1]);
    }
    if (game.empty()) {
        std::fprintf(stderr, "tuvak-scores: --game names no game folder\n%s", usage);
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(work, ec);
    const fs::path work_path = fs::absolute(work, ec);
    // A replay ends by its wall deadline, twice its CPU limit; twice that again is past doubt.
    remove_leftover_copies(work_path, std::chrono::seconds(4 * options.verifier.cpu_seconds + 10));
    // Each server process its own copy, so servers sharing a folder never remove each other's.
    const fs::path game_copy = work_path / ("game-" + std::to_string(getpid()));
    // A copy that failed halfway may have left files behind, so they are removed before giving up.
    if (const Result<void> copied = copy_game_read_only(game, game_copy.string()); !copied) {
        remove_game_copy(game_copy.string());
        std::fprintf(stderr, "tuvak-scores: %s\n", copied.error().c_str());
        return 1;
    }
    options.verifier.game_folder = game_copy.string();
    options.verifier.work_folder = work_path.string();
    // The replay account must reach the copy and the replay folders.
    fs::permissions(work_path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add, ec);

    // SIGTERM and SIGINT are taken by one thread, which stops the service gracefully.
    sigset_t stop_signals;
    // The mask has to be set before the service is created: new threads inherit it from the thread
    // that starts them. A single thread with SIGTERM unblocked could receive it, and its default
    // action would end the process before the copy is removed.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a peer that has closed then fails with an error on that one call instead of
    // ending the whole process.
    signal(SIGPIPE, SIG_IGN);

    Result<std::unique_ptr<ScoreService>> created = ScoreService::create(options);
    if (!created) {
        remove_game_copy(game_copy.string());
        std::fprintf(stderr, "tuvak-scores: %s\n", created.error().c_str());
        return 1;
    }
    std::unique_ptr<ScoreService> service = std::move(created).value();
    std::printf("tuvak-scores: listening on %s://%s:%d/\n", options.tls_cert.empty() ? "http" : "https",
                options.host.c_str(), service->port());
    // Output to a pipe or file is buffered in blocks, so without the flush a program waiting for
    // the port would not see this line.
    std::fflush(stdout);
    // The watcher stops the service: on a signal, or woken here when serving ended by itself.
    std::thread watcher([&] {
        int signal_number = 0;
        // Takes a blocked signal out of the pending ones, so no handler runs and the code below
        // may print and call the service like ordinary code.
        sigwait(&stop_signals, &signal_number);
        std::fprintf(stderr, "tuvak-scores: stopping on signal %d\n", signal_number);
        service->stop();
    });
    service->serve();
    // If serving ended by itself, this wakes the watcher, which reports signal 15 and calls stop
    // after the fact. If a real signal came first, the watcher is past sigwait and this one stays
    // blocked until the thread is gone.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    // The watcher uses the service through a reference, so it is joined first; the service was
    // given the copy's folder, so it goes before the copy does.
    service.reset();
    remove_game_copy(game_copy.string());
    std::fprintf(stderr, "tuvak-scores: stopped\n");
    return 0;
}
