// SPDX-License-Identifier: MIT
// The score sender against a stub service on 127.0.0.1: what leaves the player's folder, what
// waits, what is refused and kept, how the end of the game never waits on the network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "shell/score_sender.h"
#include "shell/score_sender_text.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the score sender against a small HTTP server on the loopback address and checks what is
// posted, which files stay in runs-waiting or move to runs-refused, and what is said on stderr.
// StubService answers on its own thread: it reads a request, logs it and sends what the test's
// handler returns. A test starts the sender, waits for a number of logged requests, lets the
// sender settle and stops it before reading its output. Two tests at the end call the parsers for
// addresses and answers with no network.
struct StubRequest {
    std::string method;
    std::string path;
    std::string body;
};

// What the stub does with a request: answer with these bytes, say nothing for ever, or send
// one header line every drip_ms.
struct StubReply {
    // The whole answer, status line and headers included, sent as it stands. It is not used when
    // hang or drip_ms is set, and hang goes before drip_ms.
    std::string raw;
    bool hang = false;
    int drip_ms = 0;
};

// The length is taken from the body, so the answer is always well framed. Each header in extra
// must end with its own CRLF, because the blank line that closes the head follows directly.
std::string reply(int status, const std::string& type, const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}
std::string json_reply(int status, const std::string& body, const std::string& extra = {}) {
    return reply(status, "application/json", body, extra);
}

// A one-connection-at-a-time HTTP stub; every wait in it ends when the stub does.
class StubService {
public:
    using Handler = std::function<StubReply(const StubRequest&)>;

    // The socket is bound and listening before the thread starts and before url can be called, so
    // a connection made at once waits in the queue of 16 and is not refused.
    explicit StubService(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port asks the system for any free one, which getsockname reads back below, so
        // tests running side by side do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loops, the join waits for the thread, and only then is
    // the socket closed, since the thread polls it until it returns.
    ~StubService() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Hands out a copy made under the lock, because the stub's thread may add a request while the
    // test looks at the list.
    std::vector<StubRequest> requests() {
        const std::lock_guard guard(lock_);
        return requests_;
    }
    std::size_t count() { return requests().size(); }
    // Waits until the stub has had count requests, at most 5 s.
    bool wait_for(std::size_t count) {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        // The parameter hides the method of the same name, hence the explicit this.
        while (this->count() < count) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // A timeout and an error of poll both count as not ready; the callers then go round their loop
    // and look at stopping_ again.
    bool ready(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve() {
        while (!stopping_) {
            // Waiting in slices of 20 ms, not in a blocking accept, lets the destructor's join
            // come back soon.
            if (!ready(listener_, 20)) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }
    // Collects bytes until the head and the announced body are complete, logs the request and then
    // answers in one of three ways. A request cut off before its end is not logged, so wait_for
    // does not count it.
    void handle(int client) {
        std::string text;
        std::size_t head_end = std::string::npos;
        std::size_t length = 0;
        char chunk[4096];
        while (!stopping_) {
            // The 4 is the CRLF CRLF after the head: with the head ending at offset 120 and a body
            // of 90 bytes, 214 bytes must have come in.
            if (head_end != std::string::npos && text.size() >= head_end + 4 + length) break;
            if (!ready(client, 20)) continue;
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) return;
            text.append(chunk, static_cast<std::size_t>(got));
            // The search runs over all the text so far and not just the new chunk, since the blank
            // line may be split between two reads.
            if (head_end == std::string::npos && (head_end = text.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t field = text.find("Content-Length: ");
                // 16 is the length of the searched text with its colon and blank. A match past
                // head_end lies in the body and is ignored; without the header the length stays 0,
                // as for a GET.
                if (field != std::string::npos && field < head_end) length = std::stoul(text.substr(field + 16));
            }
        }
        // The loop also ends when the stub stops, perhaps with half a head, and the offsets below
        // would then be meaningless.
        if (stopping_) return;
        StubRequest request;
        request.method = text.substr(0, text.find(' '));
        // For POST /api/runs HTTP/1.1 the method is 4 long, the path starts at 5 and runs to the
        // blank at 14.
        const std::size_t path_start = request.method.size() + 1;
        request.path = text.substr(path_start, text.find(' ', path_start) - path_start);
        request.body = text.substr(head_end + 4, length);
        {
            const std::lock_guard guard(lock_);
            // Logged before the answer goes out, so a test woken by wait_for cannot yet assume
            // that the sender has its reply. The lock is let go before the handler runs, so a slow
            // handler does not hold up count.
            requests_.push_back(request);
        }
        const StubReply answer = handler_(request);
        if (answer.hang) {
            while (!stopping_) ready(client, 20);
            return;
        }
        if (answer.drip_ms > 0) {
            ::send(client, "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL);
            // No blank line is ever sent, so the head stays open however long the client reads.
            // MSG_NOSIGNAL turns a client that hung up into a failed send, which ends the loop,
            // where SIGPIPE would end the test program.
            while (!stopping_ && ::send(client, "X-Wait: 1\r\n", 11, MSG_NOSIGNAL) > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.drip_ms));
            }
            return;
        }
        ::send(client, answer.raw.data(), answer.raw.size(), MSG_NOSIGNAL);
    }

    // Called on the stub's thread, which is why the counters that handlers share with a test are
    // atomic.
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    // Guards requests_, which the stub's thread fills and the test's thread reads.
    std::mutex lock_;
    std::vector<StubRequest> requests_;
    std::thread thread_;
};

constexpr const char* a_run = "# a run of tuvak: the keys of a session up to a name entry\nVERSION 1\n40 ENTER\n90 END\n";

// A folder that does not exist gives an empty list and no exception. The names are sorted because
// a directory is listed in no fixed order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t count_lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Gives each test its own player's folder and makes sure that no sender outlives it.
class ScoreSenderTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Skipping here keeps the test's body from running, so a build that does not take even
        // this well-formed address skips these tests and does not fail them.
        if (!choose_score_service("http://127.0.0.1:1", ".")) GTEST_SKIP() << "this build cannot send runs";
    }
    void TearDown() override {
        // Runs even when an ASSERT left the test early, and before dir is destroyed, so the sender
        // does not go on working in a folder that is being removed.
        stop_score_sender();
        PlatformTest::TearDown();
    }
    // Short times, so retries and polls happen within a test.
    static SenderTimes quick() { return {1500, 100, 50, 500}; }
    ScopedWorkDir dir;
    fs::path waiting() const { return dir.path() / "runs-waiting"; }
    fs::path refused() const { return dir.path() / "runs-refused"; }
    // Starts the sender on the player's folder, hands it the run when one is given, lets it
    // do all it can once the stub has had `requests` requests, and stops it: what it said.
    std::string send_and_stop(const std::string& url, StubService& stub, std::size_t requests, const char* run = a_run) {
        // Capturing begins before the start and ends after the stop, so the lines said at either
        // end are in the result.
        testing::internal::CaptureStderr();
        start_score_sender(url, dir.path().string(), quick());
        // Without a run the sender has only the files already waiting in the folder.
        if (run != nullptr) send_run(run);
        EXPECT_TRUE(stub.wait_for(requests));
        // The request is logged before it is answered, so this second wait is needed for the
        // sender to read the answer and move or remove the file.
        EXPECT_TRUE(wait_for_score_sender(5000));
        stop_score_sender();
        return testing::internal::GetCapturedStderr();
    }
};

// Only the service's 202 with an id, or its explained refusal, lets a run leave the folder.
TEST_F(ScoreSenderTest, ARunLeavesTheFolderOnlyWhenTheServiceTookOrRefusedIt) {
    enum class Ends { sent, waits, refused };
    struct Case {
        const char* name;
        std::string answer;
        Ends ends;
        const char* said;
    };
    // The two 400 rows differ in who speaks: JSON with an error refuses the run, a page of HTML
    // leaves it waiting. A 413 refuses whatever its body, and a 202 without the id does not count
    // as taken.
    const Case cases[] = {
        {"taken", json_reply(202, "{\"id\": 7}\n"), Ends::sent, "the run was sent to"},
        {"redirect to https", reply(301, "text/html", "<a>moved</a>", "Location: https://127.0.0.1/\r\n"), Ends::waits,
         "answered 301, a redirect"},
        {"wrong path", json_reply(404, "{\"error\": \"no such page\"}"), Ends::waits, "answered 404"},
        {"captive portal", reply(200, "text/html", "<html>log in first</html>"), Ends::waits,
         "answered 200, not the service's 202"},
        {"202 not the service's", reply(202, "text/html", "<html>ok</html>"), Ends::waits, "without the service's id"},
        {"server failed", json_reply(500, "{\"error\": \"the server failed\"}"), Ends::waits, "answered 500"},
        {"busy", json_reply(503, "{\"error\": \"full\"}", "Retry-After: 30\r\n"), Ends::waits, "answered 503"},
        {"rate limited", json_reply(429, "{\"error\": \"slow down\"}", "Retry-After: 30\r\n"), Ends::waits, "answered 429"},
        {"400 from a proxy", reply(400, "text/html", "<html>bad</html>"), Ends::waits, "answered 400"},
        {"refused", json_reply(400, "{\"error\": \"the body holds no run\"}"), Ends::refused, "the body holds no run"},
        {"too big", reply(413, "text/html", "<html>too big</html>"), Ends::refused, "bigger than the service takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder; a run left waiting by the case before would be posted as
        // well and spoil the count of one request.
        fs::remove_all(waiting());
        fs::remove_all(refused());
        StubService stub([&](const StubRequest&) { return StubReply{c.answer}; });
        const std::string said = send_and_stop(stub.url(), stub, 1);
        ASSERT_EQ(stub.count(), 1u);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(stub.requests()[0].body, a_run);
        EXPECT_EQ(stub.requests()[0].path, "/api/runs");
        const std::vector<std::string> left = names_in(waiting());
        EXPECT_EQ(left.size(), c.ends == Ends::waits ? 1u : 0u) << said;
        if (c.ends == Ends::refused) {
            ASSERT_EQ(names_in(refused()).size(), 2u);
            // The names are sorted and the run's own name is the beginning of the other, so it
            // comes first and the .reason file second.
            const std::string name = names_in(refused())[0];
            EXPECT_EQ(read_file(refused() / name), a_run);
            EXPECT_NE(read_file(refused() / (name + ".reason")).find(c.said), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(refused()));
        }
    }
}

// Runs from before: each kind of file in the folder is handled, one line says how it went.
TEST_F(ScoreSenderTest, WaitingRunsAreReadSafelyAndSummedUpInOneLine) {
    write_file(waiting() / "run-1.keys", a_run);
    write_file(waiting() / "run-2.keys", std::string(a_run) + "# two\n");
    // One byte over the limit, so this run is refused without being posted.
    write_file(waiting() / "run-3.keys", std::string(max_run_bytes + 1, 'x'));
    // The length is given because the text would otherwise end at the NUL. The eight characters of
    // 12 ENTER put that NUL at offset 8, as the reason must say.
    write_file(waiting() / "run-4.keys", std::string("12 ENTER\0", 9));
    fs::create_directories(waiting() / "a.keys");
    // Opening a pipe for reading normally blocks until someone writes, which would hang a sender
    // that opened it like a plain file.
    ASSERT_EQ(::mkfifo((waiting() / "fifo.keys").c_str(), 0600), 0);
    // Reading this device never reaches an end, so it must be recognised by its kind and not by
    // its size.
    fs::create_symlink("/dev/zero", waiting() / "zero.keys");
    // Left by a save killed half way long ago, and one that may be under way now.
    write_file(waiting() / "run-5.keys.part", "");
    write_file(waiting() / "run-6.keys.Ab12Cd", "");
    write_file(waiting() / "run-7.keys.Xy34Zw", "");
    // Age tells a leftover from a save still under way: the two files set back an hour are
    // removed, while run-7, just written, stays.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(waiting() / "run-5.keys.part", long_ago);
    fs::last_write_time(waiting() / "run-6.keys.Ab12Cd", long_ago);

    StubService stub([](const StubRequest&) { return StubReply{json_reply(202, "{\"id\": 1}")}; });
    const std::string said = send_and_stop(stub.url(), stub, 2, nullptr);
    EXPECT_EQ(stub.count(), 2u) << "only the two runs are posted";
    EXPECT_EQ(count_lines(said), 1u) << said;
    // The seven are the names ending in .keys: two sent, two refused, and the folder, the pipe and
    // the device that cannot be read. The unfinished saves are not counted.
    EXPECT_NE(said.find("7 runs waited in"), std::string::npos) << said;
    EXPECT_NE(said.find("2 sent to"), std::string::npos) << said;
    EXPECT_NE(said.find("2 refused"), std::string::npos) << said;
    EXPECT_NE(said.find("3 cannot be read"), std::string::npos) << said;
    EXPECT_EQ(names_in(waiting()), (std::vector<std::string>{"a.keys", "fifo.keys", "run-7.keys.Xy34Zw", "zero.keys"}));
    EXPECT_EQ(names_in(refused()),
              (std::vector<std::string>{"run-3.keys", "run-3.keys.reason", "run-4.keys", "run-4.keys.reason"}));
    EXPECT_NE(read_file(refused() / "run-4.keys.reason").find("NUL byte at offset 8"), std::string::npos);
}

// A busy service is asked once; Retry-After holds the rest, and the end does not wait for it.
TEST_F(ScoreSenderTest, ABusyServiceIsAskedOnceAndTheEndDoesNotWaitForIt) {
    for (int i = 0; i < 300; ++i) write_file(waiting() / ("run-" + std::to_string(1000 + i) + ".keys"), a_run);
    StubService stub([](const StubRequest&) {
        return StubReply{json_reply(429, "{\"error\": \"too many runs\"}", "Retry-After: 30\r\n")};
    });
    testing::internal::CaptureStderr();
    start_score_sender(stub.url(), dir.path().string(), quick());
    ASSERT_TRUE(stub.wait_for(1));
    EXPECT_TRUE(wait_for_score_sender(5000));
    // Several times the short retry steps of quick, so a sender that disregarded Retry-After would
    // have asked again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point before = Clock::now();
    stop_score_sender();
    const auto stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stub.count(), 1u);
    // The service asked for 30 s, so a stop within half a second shows that the wait is broken
    // off.
    EXPECT_LT(stop_ms, 500);
    EXPECT_EQ(count_lines(said), 1u) << said;
    // The run that was answered with 429 is among the 300; being asked to wait costs it nothing.
    EXPECT_NE(said.find("300 still wait"), std::string::npos) << said;
    EXPECT_NE(said.find("answered 429"), std::string::npos) << said;
    EXPECT_EQ(names_in(waiting()).size(), 300u);
}

// Retry-After: 1 is waited out within the session, then the run goes.
TEST_F(ScoreSenderTest, RetryAfterIsWaitedOutAndTheRunGoesLater) {
    std::atomic<int> asked{0};
    StubService stub([&](const StubRequest&) {
        // Only the first request is turned away; the second, made after the wait, is taken.
        return ++asked == 1 ? StubReply{json_reply(503, "{\"error\": \"full\"}", "Retry-After: 1\r\n")}
                            : StubReply{json_reply(202, "{\"id\": 3}")};
    });
    testing::internal::CaptureStderr();
    start_score_sender(stub.url(), dir.path().string(), quick());
    // Taken before the run is handed over, so the time measured below cannot come out shorter than
    // the real wait.
    const Clock::time_point sent = Clock::now();
    send_run(a_run);
    ASSERT_TRUE(stub.wait_for(2));
    const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    EXPECT_TRUE(wait_for_score_sender(5000));
    stop_score_sender();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GE(waited_ms, 1000);
    EXPECT_TRUE(names_in(waiting()).empty()) << said;
    EXPECT_NE(said.find("answered 503"), std::string::npos) << said;
    EXPECT_NE(said.find("id 3"), std::string::npos) << said;
}

// A service that never answers, or answers a header line at a time, holds neither the end of
// the game nor the sender past its deadline; the run stays waiting.
TEST_F(ScoreSenderTest, AHungServiceNeverHoldsTheEnd) {
    struct Case {
        const char* name;
        StubReply answer;
        SenderTimes times;
        // How long the sender is left alone before the stop. 200 ms catches it still waiting for
        // an answer; 1500 ms is past the 1000 ms deadline of the second case, which has then
        // already given up.
        int settle_ms;
        const char* said;
    };
    const Case cases[] = {
        {"never answers, the game ends", {"", true, 0}, SenderTimes{}, 200, "for the next start"},
        {"a line every 300 ms, the deadline", {"", false, 300}, {1000, 60000, 50, 500}, 1500, "no whole answer in 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(waiting());
        StubService stub([&](const StubRequest&) { return c.answer; });
        testing::internal::CaptureStderr();
        start_score_sender(stub.url(), dir.path().string(), c.times);
        send_run(a_run);
        // The stop is timed only once the request has arrived, so that it meets a sender with a
        // connection open.
        ASSERT_TRUE(stub.wait_for(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.settle_ms));
        const Clock::time_point before = Clock::now();
        stop_score_sender();
        const auto stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LT(stop_ms, c.times.end_grace_ms + 400) << "the grace at the end, and a moment";
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(names_in(waiting()).size(), 1u) << said;
    }
}

// A runs-waiting that is a file stops nothing: the run is posted from memory.
TEST_F(ScoreSenderTest, ARunThatCannotBeKeptIsPostedFromMemory) {
    // A plain file stands where the folder should be, so the run cannot be saved beneath it.
    write_file(waiting(), "not a folder");
    StubService stub([](const StubRequest&) { return StubReply{json_reply(202, "{\"id\": 9}")}; });
    const std::string said = send_and_stop(stub.url(), stub, 1);
    ASSERT_EQ(stub.count(), 1u);
    EXPECT_EQ(stub.requests()[0].body, a_run);
    EXPECT_NE(said.find("cannot keep runs in"), std::string::npos) << said;
    EXPECT_NE(said.find("id 9"), std::string::npos) << said;
    EXPECT_EQ(read_file(waiting()), "not a folder");
}

// The service's words reach the terminal only as printable text.
TEST_F(ScoreSenderTest, TheServicesWordsArePrintedSafely) {
    StubService stub([](const StubRequest&) {
        // The doubled backslashes send JSON escapes, not the control bytes themselves; the bytes
        // appear only once the sender has decoded the answer, which is where they must be caught.
        return StubReply{json_reply(400, "{\"error\": \"\\u001b]0;owned\\u0007\\u001b[31mred\"}")};
    });
    const std::string said = send_and_stop(stub.url(), stub, 1);
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
    // The escape byte must come out as the four visible characters \x1B, with the harmless rest of
    // the text kept.
    EXPECT_NE(said.find("\\x1B]0;owned"), std::string::npos) << said;
}

// After a 202 the game follows the run to its verdict and says the player's place.
TEST_F(ScoreSenderTest, TheVerdictAndPlaceAreSaid) {
    struct Case {
        const char* name;
        std::string verdict;
        const char* said;
    };
    const Case cases[] = {
        {"main table",
         R"({"state": "verified", "reason": "", "name": "AUTO", "score": 6070, "stage": 7, "category": "main", "place": 3})",
         "tuvak: AUTO 6070 is number 3 on the world table\n"},
        {"another category",
         R"({"state": "verified", "name": "AUTO", "score": 90, "stage": 6, "category": "stage-6", "place": 1})",
         "tuvak: AUTO 90 is number 1 on the world table in the category stage-6\n"},
        {"refused", R"({"state": "refused", "reason": "the replay ends without a name entry"})",
         "tuvak: the world table refused the run: the replay ends without a name entry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> looks{0};
        // Answers the post with id 41 and then takes looks only at that run's own address. A wrong
        // join of address and path gets a 404 and no verdict.
        StubService stub([&](const StubRequest& request) {
            if (request.method == "POST") return StubReply{json_reply(202, "{\"id\": 41}")};
            if (request.path != "/scores/api/runs/41") return StubReply{json_reply(404, "{\"error\": \"no such run\"}")};
            // The first two looks find the run queued and the third brings the verdict, so one
            // post and three looks make the four requests expected below.
            return ++looks < 3 ? StubReply{json_reply(200, R"({"state": "queued", "reason": ""})")}
                               : StubReply{json_reply(200, c.verdict)};
        });
        // The address ends in a slash, yet the path seen by the stub must be /scores/api/runs with
        // a single slash at the join.
        const std::string said = send_and_stop(stub.url() + "/scores/", stub, 4);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The count stays at four because the sender stops looking once it has a verdict.
        EXPECT_EQ(stub.count(), 4u);
        EXPECT_EQ(stub.requests()[0].path, "/scores/api/runs");
    }
}

// scores.url: matched in any case, trimmed, and refused without stopping the game.
TEST_F(ScoreSenderTest, ScoresUrlIsReadSafely) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* chosen;  // nullptr: none, and a line says why
    };
    const Case cases[] = {
        {"plain", "scores.url", "http://127.0.0.1:8080\n", "http://127.0.0.1:8080"},
        {"BOM, blanks, CRLF", "scores.url", "\xEF\xBB\xBF  \r\n  https://scores.example:443/t/ \r\n", "https://scores.example:443/t/"},
        {"upper case name", "SCORES.URL", "http://127.0.0.1:1\n", "http://127.0.0.1:1"},
        {"empty", "scores.url", "\n\n", ""},
        {"port too big", "scores.url", "http://127.0.0.1:99999999999\n", nullptr},
        {"no scheme", "scores.url", "ftp://127.0.0.1/\n", nullptr},
        {"a huge file", "scores.url", "http://" + std::string(5 << 20, 'a'), nullptr},
        {"a long address", "scores.url", "http://" + std::string(4000, 'a') + "\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before; otherwise scores.url and SCORES.URL could lie side
        // by side and it would be unclear which one was read.
        for (const std::string& name : names_in(dir.path())) fs::remove_all(dir.path() / name);
        write_file(dir.path() / c.file, c.bytes);
        testing::internal::CaptureStderr();
        const Result<std::string> chosen = choose_score_service("", dir.path().string());
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_EQ(chosen.value(), c.chosen == nullptr ? "" : c.chosen);
        // A line is expected exactly when the file was turned down. An empty file also gives no
        // address, but quietly.
        EXPECT_EQ(said.empty(), c.chosen != nullptr) << said;
        EXPECT_LT(said.size(), 400u) << "the line shows the address cut short";
    }
    for (const std::string& name : names_in(dir.path())) fs::remove_all(dir.path() / name);
    // With the right name but nobody writing to it, this pipe would block a plain read and with it
    // the start of the game.
    ASSERT_EQ(::mkfifo((dir.path() / "scores.url").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    const Result<std::string> from_fifo = choose_score_service("", dir.path().string());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(from_fifo.ok());
    EXPECT_EQ(from_fifo.value(), "");
    EXPECT_NE(said.find("not a plain file"), std::string::npos) << said;
    // The player's own option is refused, which ends the start with its reason.
    EXPECT_FALSE(choose_score_service("http://127.0.0.1:99999999999", dir.path().string()).ok());
}

TEST(ServiceAddress, IsCheckedPartByPart) {
    struct Case {
        std::string url;
        bool https;
        std::string host;
        int port;
        std::string path;
    };
    // The scheme is taken in any case while the host keeps its letters. A port left out becomes 80
    // or 443 by the scheme, the brackets of an IPv6 host are dropped, and so is a slash at the end
    // of the path.
    const Case good[] = {
        {"http://127.0.0.1:8080", false, "127.0.0.1", 8080, ""},
        {"HTTPS://Scores.Example/world/", true, "Scores.Example", 443, "/world"},
        {"http://[::1]:65535/", false, "::1", 65535, ""},
        {"http://h", false, "h", 80, ""},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.url);
        const Result<ServiceAddress> parsed = parse_service_address(c.url);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed.value().https, c.https);
        EXPECT_EQ(parsed.value().host, c.host);
        EXPECT_EQ(parsed.value().port, c.port);
        EXPECT_EQ(parsed.value().path, c.path);
    }
    // Some rows sit just past a limit: ports 0 and 65536 on either side of 1 to 65535, and a host
    // label of 64 letters where DNS allows 63.
    const std::string bad[] = {
        "http://h:0", "http://h:65536", "http://h:99999999999", "http://h:", "http://h:80x", "http://", "http://:80",
        "http://a..b", "http://user@h", "http://h/a b", "http://h/?q=1", "http://h/\x1b", "http://[::1", "http://[zz]",
        "h:80", "http://" + std::string(64, 'a') + ".b", "http://" + std::string(3000, 'a'),
    };
    for (const std::string& url : bad) {
        const Result<ServiceAddress> parsed = parse_service_address(url);
        EXPECT_FALSE(parsed.ok()) << url.substr(0, 60);
        // The longest address here has over 3000 characters, so the error must not repeat it in
        // full.
        EXPECT_LT(parsed.error().size(), 200u);
    }
}

TEST(ServiceAnswer, OnlyAFlatJsonObjectIsRead) {
    const Result<std::vector<AnswerField>> read =
        read_answer_object(R"( {"id": 12, "error": "a \"b\" \u00e9\ud83d\ude00", "x": null, "y": 1.5e3} )");
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read.value().size(), 4u);
    EXPECT_EQ(find_answer_field(read.value(), "id")->number, 12);
    EXPECT_EQ(find_answer_field(read.value(), "error")->text, "a \"b\" \xC3\xA9\xF0\x9F\x98\x80");
    // 1.5e3 is accepted as a value but not offered as a number, unlike the 12 above.
    EXPECT_FALSE(find_answer_field(read.value(), "y")->is_number);
    // Among these are nested values, text after the object, half of a surrogate pair, a raw
    // control byte inside a string and a comma before the closing brace.
    for (const char* bad : {"", "{", "{\"a\": {}}", "{\"a\": [1]}", "{\"a\": 1} x", "{\"a\": \"\\ud800\"}",
                            "{\"a\": \"\x01\"}", "{\"a\": 01x}", "{a: 1}", "{\"a\": 1,}"}) {
        EXPECT_FALSE(read_answer_object(bad).ok()) << bad;
    }
}

}  // namespace
