// SPDX-License-Identifier: MIT
// What keeps the service up for everyone (sizes, slow clients, rate and queue limits), the
// page's escaping, and the game's sender offline and over HTTPS. The storage does not matter
// here: these run on SQLite.
#include <signal.h>

#include "platform/input.h"
#include "server/world_table_support.h"

namespace {

using namespace world_table_test;

// Google Test builds a new fixture for each test, so every test has its own folder, database file
// and read-only game copy. A RunningService declared in a test body is destroyed before the
// fixture, so the server has stopped before Setting deletes the folder under it.
class ServiceLimits : public ::testing::Test {
protected:
    ServiceOptions options() const { return setting.options("sqlite:" + (setting.folder / "scores.db").string()); }
    Setting setting;
};

// A connection that sends the start of a request and then nothing.
int open_slow_connection(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    // The head is complete and promises 100 body bytes, but only "abc" follows, so the server is
    // left waiting for 97 more. The size minus one keeps the string's closing NUL off the wire.
    // The caller closes the returned socket.
    const char partial[] = "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc";
    (void)send(s, partial, sizeof partial - 1, 0);
    return s;
}

int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

TEST_F(ServiceLimits, HugeBodiesAndSlowClientsEndCleanlyWhileOthersAreServed) {
    ServiceOptions chosen = options();
    chosen.request_seconds = 2;  // the slow ones' end comes sooner
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) slow.push_back(open_slow_connection(port_of(service.url())));
    std::thread huge([&] {
        httplib::Client client(service.url());
        // 10 << 20 is 10,485,760 bytes, sent while the slow connections are open and the health
        // checks below run.
        const httplib::Result answer = client.Post("/api/runs", std::string(10 << 20, 'x'), "text/plain");
        // Refused with 413, or cut off: either way the server is done with it.
        if (answer) {
            EXPECT_EQ(answer->status, 413);
        }
    });
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        // When no answer comes, get_json returns null, whose "ok" is not true, so a refused
        // request fails the check here.
        EXPECT_EQ(get_json(service.url(), "/healthz")["ok"], true) << "request " << i;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3)) << "others waited on the slow ones";
    // The thread uses the service through a reference, so it must end before the service goes out
    // of scope.
    huge.join();
    // The server hangs up on a client that stopped sending, after its timeout.
    char byte;
    for (const int s : slow) {
        // Well above the 2 s request limit. Without a receive timeout, a connection the server
        // never closed would block recv and hang the test instead of failing it.
        timeval wait{10, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const ssize_t got = recv(s, &byte, 1, 0);
        EXPECT_GE(got, 0) << "closed (0) or answered, not left hanging";
        close(s);
    }
}

TEST_F(ServiceLimits, PostsBeyondTheRateOrTheQueueAreAskedToComeBackLater) {
    ServiceOptions chosen = options();
    chosen.verifiers = 0;  // nothing leaves the queue
    chosen.queue_limit = 2;
    chosen.post_burst = 3;
    chosen.posts_per_minute = 1;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    httplib::Client client(service.url());
    struct Case {
        std::string body;
        int status;
    };
    // The first two posts fill the queue of two. The third is within the burst of three but finds
    // the queue full: 503. It has still used up the burst, so the fourth is stopped by the rate:
    // 429. At one post a minute, no new allowance arrives in between.
    const Case cases[] = {{"run one", 202}, {"run two", 202}, {"run three", 503}, {"run four", 429}};
    for (const Case& c : cases) {
        const httplib::Result answer = client.Post("/api/runs", c.body, "text/plain");
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(answer->status, c.status) << c.body;
        if (c.status != 202) {
            EXPECT_GT(std::stoi(answer->get_header_value("Retry-After")), 0) << c.body;
        }
    }
}

TEST_F(ServiceLimits, EveryNameOnThePageIsEscaped) {
    const std::string where = "sqlite:" + (setting.folder / "scores.db").string();
    {
        // The run is written straight into storage, since this name has to reach the table without
        // a game being played. The inner scope closes the storage before the service opens the
        // same file.
        Result<std::unique_ptr<Storage>> storage = open_storage(where);
        ASSERT_TRUE(storage.ok()) << storage.error();
        const Result<AddedRun> added = storage.value()->add_run("keys", sha256_hex("keys"), "127.0.0.1");
        // The run is claimed as "w" first, and finish_run then names the same worker.
        ASSERT_TRUE(added.ok() && storage.value()->claim_run("w", 60).value().has_value());
        EXPECT_TRUE(storage.value()->finish_run(added.value().id, "w", Verdict{true, {}, "<b>R&'\"", 10, 2, "main", {"x"}}).value());
    }
    ServiceOptions chosen = options();
    chosen.verifiers = 0;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    httplib::Client client(service.url());
    const httplib::Result front = client.Get("/");
    ASSERT_TRUE(front);
    EXPECT_NE(front->body.find("<td>&lt;b&gt;R&amp;&#39;&quot;</td>"), std::string::npos) << front->body;
    // Searches the whole page, so the page's own markup must not use a plain bold tag either.
    EXPECT_EQ(front->body.find("<b>"), std::string::npos);
    // The JSON answer carries the name unchanged: escaping belongs to the HTML page alone.
    EXPECT_EQ(get_json(service.url(), "/api/table")["entries"][0]["name"], "<b>R&'\"");
}

TEST_F(ServiceLimits, TheServerStopsGracefullyOnSigterm) {
    const int port = free_port();
    const std::string folder = setting.folder.string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(TUVAK_SCORES_PROGRAM, TUVAK_SCORES_PROGRAM, "--game", TUVAK_GAME_DIR, "--port",
              std::to_string(port).c_str(), "--database", ("sqlite:" + folder + "/stop.db").c_str(), "--work",
              (folder + "/work").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once, without running the exit
        // handlers it inherited from the test program.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    json health;
    // Up to 200 tries, 25 ms apart, so at least 5 s for the program to start. get_json gives null,
    // not an object, until it answers.
    for (int i = 0; i < 200 && !health.is_object(); ++i) {
        health = get_json(url, "/healthz");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(health["ok"], true);
    EXPECT_GT(post_run(url, whole_game_run()), 0);
    kill(pid, SIGTERM);
    int status = -1;
    // With WNOHANG, waitpid returns 0 while the child runs and leaves status at -1. 400 waits of
    // 25 ms make the 10 s.
    for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "still running 10 s after SIGTERM";
    }
    // False if the signal itself killed the process, so the program has to catch SIGTERM and exit
    // by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(folder + "/work")) << "its game copy and replay folders are gone";
}

class Sender : public ServiceLimits {
protected:
    // A player's game folder; its runs wait in runs-waiting.
    fs::path player() {
        const fs::path folder = setting.folder / "player";
        // Copied on the first call only, so runs left waiting by one play are still there for the
        // next. The source is the original game folder, as Setting's copy is read-only.
        if (!fs::exists(folder)) fs::copy(TUVAK_GAME_DIR, folder, fs::copy_options::recursive);
        return folder;
    }
    Command play(const std::string& options, const std::string& environment = "") {
        // The environment assignments stand before the command, so they apply to this one game
        // process. Nothing is quoted: the shell splits the options into words.
        return run_command("cd " + player().string() + " && " + environment + " ./tuvak --headless " + options);
    }
};

TEST_F(Sender, ARunWaitsWhileTheServiceIsDownAndIsSentAtTheNextStart) {
    const int port = free_port();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const Command offline = play("--script " + game_keys.string() + " --frames " + game_frames + " --scores " + url);
    EXPECT_NE(offline.out.find("the run waits in"), std::string::npos) << offline.out;
    ASSERT_EQ(std::distance(fs::directory_iterator(player() / "runs-waiting"), fs::directory_iterator{}), 1);

    ServiceOptions chosen = options();
    // The same port as in the offline play, replacing the 0 that options() sets, so the URL stays
    // valid.
    chosen.port = port;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    // The address from the player's file this time; the game plays a moment and ends.
    std::ofstream(player() / "scores.url") << url << "\n";
    const Command online = play("--frames 10");
    EXPECT_NE(online.out.find("1 run waited in runs-waiting: 1 sent to " + url), std::string::npos) << online.out;
    EXPECT_TRUE(fs::is_empty(player() / "runs-waiting"));
    // The database is new, so the run sent has id 1.
    EXPECT_EQ(wait_for_verdict(url, 1)["score"], 6070);
}

TEST_F(Sender, HttpsGoesToATrustedCertificateAndNotToAnUntrustedOne) {
    const fs::path cert = setting.folder / "cert.pem";
    const fs::path key = setting.folder / "key.pem";
    // The certificate is self-signed, so naming it as the CA file is enough to trust it. The
    // address is in subjectAltName because clients connect to an IP, and -nodes leaves the key
    // without a passphrase.
    const Command made = run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                     " -addext subjectAltName=IP:127.0.0.1 -keyout " + key.string() + " -out " +
                                     cert.string());
    ASSERT_EQ(made.status, 0) << made.out;
    ServiceOptions chosen = options();
    chosen.tls_cert = cert.string();
    chosen.tls_key = key.string();
    // Built by hand because RunningService makes plain http URLs and probes over them.
    Result<std::unique_ptr<ScoreService>> created = ScoreService::create(chosen);
    ASSERT_TRUE(created.ok()) << created.error();
    std::unique_ptr<ScoreService> service = std::move(created).value();
    std::thread serving([&] { service->serve(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(service->port());

    // No trust in the test's certificate: the run waits, and the player is told why.
    const std::string play_game = "--script " + game_keys.string() + " --frames " + game_frames + " --scores " + url;
    const Command untrusted = play(play_game, "SSL_CERT_FILE=/nonexistent SSL_CERT_DIR=/nonexistent");
    EXPECT_NE(untrusted.out.find("its certificate is not trusted"), std::string::npos) << untrusted.out;
    // Plays only ten frames without a script: the run that gets sent is the one left waiting by
    // the untrusted play.
    const Command trusted = play("--frames 10 --scores " + url, "SSL_CERT_FILE=" + cert.string());
    EXPECT_NE(trusted.out.find(": 1 sent to " + url), std::string::npos) << trusted.out;
    httplib::SSLClient check("127.0.0.1", service->port());
    check.set_ca_cert_path(cert.string());
    check.enable_server_certificate_verification(true);
    // Verified within seconds: the run is on the table.
    json entries;
    // A null and an empty list both count as empty, so this polls for about 30 s until the
    // verifier has put the run on the table.
    for (int i = 0; i < 300 && entries.empty(); ++i) {
        const httplib::Result table = check.Get("/api/table");
        ASSERT_TRUE(table);
        entries = json::parse(table->body)["entries"];
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["score"], 6070);
    // stop() has to come before join(), which waits for serve() to return.
    service->stop();
    serving.join();
}

}  // namespace
