// SPDX-License-Identifier: MIT
// The service's edge: bodies bounded whatever their encoding, slow clients bounded by a cap per
// address and a deadline per request, the client's address behind a trusted proxy, the
// operator's commands, and what a killed or failed server leaves behind. On SQLite, except the
// storage commands, which both databases give.
#include <signal.h>
#include <zlib.h>

#include "server/world_table_support.h"
#include "storage.h"

namespace {

using namespace world_table_test;

class ServiceEdge : public ::testing::Test {
protected:
    std::string database() const { return "sqlite:" + (setting.folder / "scores.db").string(); }
    ServiceOptions options() const { return setting.options(database()); }
    Setting setting;
};

int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// A connection to the service from the given loopback address (any of 127.0.0.0/8 is ours).
int connect_from(const std::string& source, int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// What the connection says before it ends or wait passes: "" when it said nothing.
std::string answer_on(int s, int wait_ms) {
    timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
    return said;
}

// True once the server has closed the connection (it reads as ended or reset, after what it said).
bool is_closed(int s, int wait_ms) {
    timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    ssize_t got;
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) {
    }
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

std::string gzip(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string chunked(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 8192) {
        const std::size_t size = std::min<std::size_t>(8192, bytes.size() - at);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        out += line + bytes.substr(at, size) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

TEST_F(ServiceEdge, BodiesAreBoundedAfterDecodingAndRefusedWithoutReadingOn) {
    ServiceOptions chosen = options();
    chosen.verifiers = 0;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    const int port = port_of(service.url());
    const std::string run = whole_game_run();
    const std::string over(300 * 1024, 'x');
    const std::string bomb = gzip(std::string(20 << 20, '0'));  // 20 KB that inflate to 20 MB
    struct Case {
        std::string name;
        std::string head;  // after the request line
        std::string body;
        std::size_t sent_after;  // more bytes the client tries to send after the body (0: none)
        int status;
    };
    const Case cases[] = {
        {"declared too long", "Content-Length: 307200\r\n", "", 0, 413},
        {"chunked past the bound", "Transfer-Encoding: chunked\r\n", chunked(over).substr(0, 290 * 1024), 50 << 20,
         413},
        {"gzip that inflates past the bound",
         "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n", bomb, 0, 413},
        {"chunked gzip of a run", "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n", chunked(gzip(run)), 0,
         202},
        {"a body where none belongs", "Content-Length: 5\r\n", "hello", 0, 413},
        {"an encoding the server cannot undo", "Content-Encoding: zstd\r\nContent-Length: 5\r\n", "hello", 0, 415},
    };
    for (const Case& c : cases) {
        const std::string path = c.name == "a body where none belongs" ? "/healthz" : "/api/runs";
        const int s = connect_from("127.0.0.1", port);
        ASSERT_GE(s, 0);
        const std::string request = "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n" + c.body;
        ASSERT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size())) << c.name;
        // A client that goes on sending is stopped: the server reads no further.
        std::size_t more = 0;
        const std::string block(64 * 1024, 'y');
        timeval wait{2, 0};
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        while (more < c.sent_after) {
            const ssize_t sent = send(s, block.data(), block.size(), MSG_NOSIGNAL);
            if (sent <= 0) break;
            more += static_cast<std::size_t>(sent);
        }
        EXPECT_LT(more, std::size_t{16} << 20) << c.name << ": the server read on";
        const std::string said = answer_on(s, 2000);
        close(s);
        // A refusal may reach the client as a reset when its bytes were left unread.
        if (!said.empty() || c.status == 202) {
            EXPECT_EQ(said.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.name << ": " << said;
        }
    }
    // A client that waits to be told to go on is told at once, and its run taken.
    const int s = connect_from("127.0.0.1", port);
    const std::string head = "POST /api/runs HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                             std::to_string(run.size()) + "\r\n\r\n";
    send(s, head.data(), head.size(), MSG_NOSIGNAL);
    EXPECT_EQ(answer_on(s, 500).substr(0, 12), "HTTP/1.1 100");
    send(s, run.data(), run.size(), MSG_NOSIGNAL);
    EXPECT_EQ(answer_on(s, 2000).substr(0, 12), "HTTP/1.1 202");
    close(s);
    // Only the one run was taken (the same run twice).
    EXPECT_EQ(get_json(service.url(), "/healthz")["waiting"], 1);
    EXPECT_EQ(get_json(service.url(), "/api/runs/2")["error"], "no such run");
}

TEST_F(ServiceEdge, SlowClientsStallNobodyAndEndAtTheirDeadline) {
    ServiceOptions chosen = options();
    chosen.verifiers = 0;
    chosen.request_seconds = 1;
    chosen.connections_per_address = 4;
    chosen.http_threads = 8;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    const int port = port_of(service.url());
    // Many addresses, each sending a request head a byte at a time, or a head and then part of a body.
    std::vector<int> slow;
    for (int i = 0; i < 60; ++i) {
        const int s = connect_from("127.0.0." + std::to_string(2 + i), port);
        ASSERT_GE(s, 0);
        const std::string start = i % 2 == 0 ? "G" : "POST /api/runs HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc";
        send(s, start.data(), start.size(), MSG_NOSIGNAL);
        slow.push_back(s);
    }
    // A long body that a thread reads, which stops coming.
    const int reading = connect_from("127.0.0.250", port);
    const std::string long_start = "POST /api/runs HTTP/1.1\r\nContent-Length: 200000\r\n\r\n" + std::string(70000, 'x');
    ASSERT_EQ(send(reading, long_start.data(), long_start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(long_start.size()));
    // One address past its cap: the extra connections are told to come back, and closed.
    std::vector<int> crowd;
    for (int i = 0; i < 6; ++i) crowd.push_back(connect_from("127.0.0.200", port));
    int turned_away = 0;
    for (const int s : crowd) turned_away += answer_on(s, 200).starts_with("HTTP/1.1 503") ? 1 : 0;
    EXPECT_EQ(turned_away, 2) << "four are allowed from one address";
    for (int i = 0; i < 5; ++i) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(get_json(service.url(), "/healthz")["ok"], true) << "request " << i;
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "request " << i;
    }
    // Past the deadline every slow one is told so and closed, wherever it had got to.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    int told = 0;
    int ended = 0;
    for (const int s : slow) {
        char start[13] = {};
        told += recv(s, start, 12, MSG_DONTWAIT) == 12 && std::string(start) == "HTTP/1.1 408" ? 1 : 0;
        ended += is_closed(s, 500) ? 1 : 0;
        close(s);
    }
    EXPECT_EQ(told, 60);
    EXPECT_EQ(ended, 60);
    EXPECT_TRUE(is_closed(reading, 500)) << "the body being read ends at the deadline too";
    close(reading);
    for (const int s : crowd) close(s);
}

TEST_F(ServiceEdge, TheClientIsNamedByXForwardedForOnlyFromATrustedProxy) {
    struct Case {
        std::vector<std::string> trusted;
        std::vector<std::string> forwarded;  // one POST each, after a burst of one per client
        std::vector<int> statuses;
    };
    const Case cases[] = {
        // Not trusted: the header changes nothing, the peer is the client.
        {{}, {"10.0.0.1", "10.0.0.2"}, {202, 429}},
        // Trusted: each forwarded address is a client of its own.
        {{"127.0.0.1"}, {"10.0.0.1", "10.0.0.2", "10.0.0.1"}, {202, 202, 429}},
        // Read from the right: what the client wrote itself before the proxy's entry is not believed,
        // a trusted proxy's own entry is skipped.
        {{"127.0.0.1", "10.9.9.9"}, {"10.0.0.5", "1.2.3.4, 10.0.0.5", "10.0.0.6, 10.9.9.9", "10.0.0.6"},
         {202, 429, 202, 429}},
        // A trusted proxy that forwarded no address: the proxy is the client.
        {{"::1", "127.0.0.1"}, {"", "not an address"}, {202, 429}},
    };
    int round = 0;
    for (const Case& c : cases) {
        ServiceOptions chosen = options();
        chosen.verifiers = 0;
        chosen.posts_per_minute = 1;
        chosen.post_burst = 1;
        chosen.trusted_proxies = c.trusted;
        chosen.database = "sqlite:" + (setting.folder / ("proxy" + std::to_string(++round) + ".db")).string();
        RunningService service(chosen);
        ASSERT_EQ(service.error(), "");
        httplib::Client client(service.url());
        for (std::size_t i = 0; i < c.forwarded.size(); ++i) {
            httplib::Headers headers;
            if (!c.forwarded[i].empty()) headers.emplace("X-Forwarded-For", c.forwarded[i]);
            const httplib::Result answer =
                client.Post("/api/runs", headers, whole_game_run() + "# " + std::to_string(i) + "\n", "text/plain");
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, c.statuses[i]) << "round " << round << " post " << i << ": " << c.forwarded[i];
        }
    }
}

TEST_F(ServiceEdge, AServerThatCannotStartLeavesNoCopyAndAStartRemovesTheDeadOnes) {
    const fs::path work = setting.folder / "work";
    // A pid above the kernel's greatest: its server is certainly gone.
    const fs::path dead = work / "game-4194304";
    ASSERT_TRUE(copy_game_read_only(TUVAK_GAME_DIR, dead.string()).ok());
    const fs::path own_folder = work / ("game-" + std::to_string(getpid()));
    fs::create_directories(own_folder);
    // Replay folders: one older than any replay lasts, one that may be a replay under way.
    fs::create_directories(work / "replay-old/share");
    fs::last_write_time(work / "replay-old", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_directories(work / "replay-new");
    const Command failed = run_command(std::string(TUVAK_SCORES_PROGRAM) + " --game " + TUVAK_GAME_DIR +
                                       " --database nowhere: --work " + work.string());
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.out.find("removing " + dead.string()), std::string::npos) << failed.out;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{own_folder.filename().string(), "replay-new"}))
        << "a live server's copy and a recent replay stay";
}

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = slurp(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == pid) children.push_back(std::stoi(entry.path().filename().string()));
    }
    return children;
}

bool is_gone(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || stat[end + 2] == 'Z';
}

TEST_F(ServiceEdge, AKilledServersReplayDiesWithIt) {
    // A game whose replay waits: the server is killed while its child runs.
    const fs::path game = setting.folder / "waiting-game";
    fs::create_directories(game / "data");
    // The verifier reads the name grid before it starts the replay.
    fs::copy_file(fs::path(TUVAK_GAME_DIR) / "data/alphabet.DAT", game / "data/alphabet.DAT");
    std::ofstream(game / "tuvak") << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(game / "tuvak", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const int port = free_port();
    const std::string folder = setting.folder.string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(TUVAK_SCORES_PROGRAM, TUVAK_SCORES_PROGRAM, "--game", game.c_str(), "--port", std::to_string(port).c_str(),
              "--database", ("sqlite:" + folder + "/kill.db").c_str(), "--work", (folder + "/work").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto kill_server = [&] {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < 200 && !get_json(url, "/healthz").is_object(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::int64_t id = post_run(url, whole_game_run());
    std::vector<pid_t> replays;
    for (int i = 0; i < 200 && replays.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        replays = children_of(pid);
    }
    kill_server();
    ASSERT_GT(id, 0);
    ASSERT_EQ(replays.size(), 1u) << "a replay was running";
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = is_gone(replays[0]);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "replay " << replays[0] << " outlived its server";
    if (!gone) kill(replays[0], SIGKILL);
}

class OperatorTools : public ::testing::TestWithParam<Database> {
protected:
    void SetUp() override {
        if (GetParam() == Database::postgres) {
            ASSERT_EQ(postgres().error(), "");
            where = postgres().new_database();
        } else {
            where = "sqlite:" + (setting.folder / "scores.db").string();
        }
        Result<std::unique_ptr<Storage>> opened = open_storage(where);
        ASSERT_TRUE(opened.ok()) << opened.error();
        storage = std::move(opened).value();
    }
    std::int64_t verified(const std::string& name, std::int64_t score) {
        const std::string text = name + std::to_string(score);
        const AddedRun added = storage->add_run(text, sha256_hex(text), "127.0.0.1").value();
        EXPECT_TRUE(storage->claim_run("w", 60).value().has_value());
        EXPECT_TRUE(storage->finish_run(added.id, "w", Verdict{true, {}, name, score, 3, "main", {text}}).value());
        return added.id;
    }
    std::vector<std::string> names() {
        std::vector<std::string> listed;
        const Result<std::vector<TableEntry>> table = storage->table("main", 100);
        EXPECT_TRUE(table.ok()) << table.error();
        if (table.ok()) {
            for (const TableEntry& entry : table.value()) listed.push_back(entry.name);
        }
        return listed;
    }
    Setting setting;
    std::string where;
    std::unique_ptr<Storage> storage;
};

TEST_P(OperatorTools, RemoveAndHideTakeEntriesOffAndKeepTheRuns) {
    const std::int64_t cheat = verified("CHEAT", 900);
    verified("RUDE", 800);
    verified("AUTO", 700);
    ASSERT_TRUE(storage->remove_run(cheat).ok());
    EXPECT_EQ(storage->find_run(cheat).value()->state, "removed");
    EXPECT_TRUE(storage->run_text(cheat).value().has_value()) << "kept for the record";
    EXPECT_EQ(storage->remove_run(cheat).error(), "run " + std::to_string(cheat) + " is removed, not on the table");
    EXPECT_EQ(storage->remove_run(999).error(), "there is no run 999");
    const Result<std::int64_t> hidden = storage->hide_name("RUDE");
    ASSERT_TRUE(hidden.ok()) << hidden.error();
    EXPECT_EQ(hidden.value(), 1);
    // A later run under the hidden name is hidden as it is verified.
    const std::int64_t later = verified("RUDE", 1000);
    EXPECT_EQ(storage->find_run(later).value()->state, "hidden");
    EXPECT_EQ(names(), std::vector<std::string>{"AUTO"});
}

TEST_P(OperatorTools, AServerRefusesASchemaNewerThanItKnows) {
    storage.reset();
    if (GetParam() == Database::postgres) {
        pqxx::connection connection(where);
        pqxx::work work(connection);
        work.exec0("INSERT INTO schema_version (version) VALUES (99)");
        work.commit();
    } else {
        ASSERT_EQ(run_command("sqlite3 " + where.substr(7) + " 'INSERT INTO schema_version (version) VALUES (99)'").status, 0);
    }
    const Result<std::unique_ptr<Storage>> opened = open_storage(where);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("its schema is number 99, newer than this server knows"), std::string::npos)
        << opened.error();
}

TEST_P(OperatorTools, OldRefusedBodiesAreForgottenNewerOnesKeptUpToTheirSize) {
    std::vector<std::int64_t> refused;
    for (int i = 0; i < 4; ++i) {
        const std::string text(1000, static_cast<char>('a' + i));
        refused.push_back(storage->add_run(text, sha256_hex(text), "127.0.0.1").value().id);
        ASSERT_TRUE(storage->claim_run("w", 60).value().has_value());
        ASSERT_TRUE(storage->finish_run(refused.back(), "w", Verdict{false, "no", {}, 0, 0, {}, {}}).value());
    }
    const std::int64_t kept = verified("AUTO", 10);
    // The newest two fit in 2500 bytes; nothing is a day old.
    const Result<std::int64_t> forgotten = storage->forget_refused_bodies(86400, 2500);
    ASSERT_TRUE(forgotten.ok()) << forgotten.error();
    EXPECT_EQ(forgotten.value(), 2);
    const std::string bodies[] = {*storage->run_text(refused[0]).value(), *storage->run_text(refused[1]).value(),
                                  *storage->run_text(refused[2]).value(), *storage->run_text(refused[3]).value()};
    EXPECT_EQ(bodies[0], "");
    EXPECT_EQ(bodies[1], "");
    EXPECT_EQ(bodies[2].size(), 1000u);
    EXPECT_EQ(bodies[3].size(), 1000u);
    EXPECT_EQ(storage->find_run(refused[0]).value()->state, "refused") << "the run itself stays";
    // Past their age, all go; a verified run's body never does.
    EXPECT_EQ(storage->forget_refused_bodies(-10, 1 << 20).value(), 2);
    EXPECT_EQ(storage->run_text(kept).value()->size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Databases, OperatorTools, ::testing::Values(Database::sqlite, Database::postgres),
                         [](const auto& param) { return param.param == Database::sqlite ? "sqlite" : "postgres"; });

TEST_F(ServiceEdge, TheOperatorsCommandsWorkOnTheDatabaseAlone) {
    {
        Result<std::unique_ptr<Storage>> opened = open_storage(database());
        ASSERT_TRUE(opened.ok()) << opened.error();
        Storage& storage = *opened.value();
        for (const auto& [name, score] : {std::pair{"CHEAT", 900}, {"RUDE", 800}, {"AUTO", 700}}) {
            const std::string text = std::string(name) + "keys";
            const AddedRun added = storage.add_run(text, sha256_hex(text), "127.0.0.1").value();
            ASSERT_TRUE(storage.claim_run("w", 60).value().has_value());
            ASSERT_TRUE(storage.finish_run(added.id, "w", Verdict{true, {}, name, score, 2, "main", {text}}).value());
        }
    }
    const std::string program = std::string(TUVAK_SCORES_PROGRAM) + " --database " + database() + " ";
    const fs::path copy = setting.folder / "backup.db";
    struct Case {
        std::string command;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"remove 1", 0, "run 1 is off the table"},
        {"remove 1", 1, "run 1 is removed, not on the table"},
        {"remove one", 2, "remove takes a run's number"},
        {"hide RUDE", 0, "RUDE is hidden (1 entries off the table)"},
        {"backup " + copy.string(), 0, "backed up to " + copy.string()},
        {"drop 1", 2, "unknown command 'drop'"},
    };
    for (const Case& c : cases) {
        const Command ran = run_command(program + c.command);
        EXPECT_EQ(ran.status, c.status) << c.command << ": " << ran.out;
        EXPECT_NE(ran.out.find(c.says), std::string::npos) << c.command << ": " << ran.out;
    }
    // The backup is whole by itself (nothing of it waits in a WAL beside it).
    ASSERT_FALSE(fs::exists(copy.string() + "-wal"));
    Result<std::unique_ptr<Storage>> restored = open_storage("sqlite:" + copy.string());
    ASSERT_TRUE(restored.ok()) << restored.error();
    const std::vector<TableEntry> table = restored.value()->table("main", 10).value();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].name, "AUTO");
}

}  // namespace
