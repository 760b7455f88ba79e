// SPDX-License-Identifier: MIT
#include "shell/score_sender.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_lookup.h"
#include "platform/fingerprint.h"
#include "platform/program.h"
#include "shell/score_sender_text.h"

#ifdef TUVAK_SCORE_SENDING
#include <httplib.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// The library applies these two limits, in seconds, to a single connect, read or write. They do
// not bound a whole exchange: a service that sends a little every few seconds passes them all, so
// the guard thread enforces exchange_deadline_ms on top.
constexpr int connect_timeout_s = 5;
constexpr int io_timeout_s = 10;
constexpr std::size_t max_answer_bytes = std::size_t{64} << 10;
// Caps the doubling in hold_back: from 5 s the pauses grow to 10, 20, 40, 80, 160 and 320 s, then
// stay at 600. A Retry-After has the longer cap below.
constexpr seconds longest_back_off{600};
constexpr seconds longest_retry_after{3600};
// A verdict is looked for every first_poll_ms at first, at most this often, this many
// times (a quarter of an hour).
constexpr seconds longest_poll{30};
constexpr int most_polls = 40;
// A temporary file older than this belongs to no save under way.
constexpr seconds stale_temp_age{60};
// Past its grace at the end, quitting waits no longer than this for the thread.
constexpr std::chrono::milliseconds stop_wait{1000};

// A name from the run's bytes, so the same run waits once.
std::string waiting_name(const std::string& run) {
    // The "run-" and ".keys" around the 16 hex digits are what is_stale_temp and the folder scan
    // in start_sender look for, so the three must change together. The name takes 25 characters
    // and its end mark, which fits the 32.
    std::uint64_t hash = fingerprint_start;
    mix_fingerprint(hash, run.data(), run.size());
    char name[32];
    std::snprintf(name, sizeof name, "run-%016llx.keys", static_cast<unsigned long long>(hash));
    return name;
}

// Either file or bytes holds the run: with a file, bytes stays empty and post reads the file anew
// at each try. A run from_before is counted in the Tally instead of being reported by itself, and
// its verdict is not polled for.
struct Run {
    fs::path file;      // empty when it could not be kept
    std::string bytes;  // the run, when it could not be kept: it is posted from memory
    bool from_before = false;
    bool told = false;  // the player heard it waits
};

// A run the service took and whose verdict is still open. polls counts the looks made so far,
// failed ones too, and sets both the next pause and the end of looking.
struct Watch {
    std::int64_t id = 0;
    Clock::time_point due;
    int polls = 0;
};

// A name lookup runs on a thread of its own that may outlive the wait for it, so it shares
// only this with the sender.
struct Lookup {
    // Separate from Sender's lock. Where both are held, Sender's is taken first, as
    // stop_score_sender does; the lookup thread takes this one alone.
    std::mutex lock;
    std::condition_variable done_or_abandoned;
    bool done = false;
    bool abandoned = false;
    std::string ip;
    std::string error;
};

// Only for runs found in the folder at the start. total is set before the threads exist and the
// sender's thread alone changes the rest, so the counts need no lock. A run that fits none of the
// four outcomes still waits.
struct Tally {
    int total = 0;
    int sent = 0;
    int refused = 0;
    int unreadable = 0;
    int gone = 0;
    std::string unreadable_why;
    std::string waiting_why;
    bool told = false;
};

// Shared by the game's thread, the sender's thread and the guard. The times, address and folders
// are fixed before the threads start; back_off and before belong to the sender's thread; lock
// covers the queues, flags, deadlines and sockets. The one condition wake serves the send loop,
// the guard, the stop and the test wait alike, so it must be signalled with notify_all: notify_one
// could wake the wrong waiter.
struct Sender {
    SenderTimes times;
    std::string url;
    ServiceAddress address;
    fs::path folder;  // empty when runs cannot wait
    fs::path refused_folder;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> handed;  // from send_run, not yet kept
    // The front is posted next. The session's runs and runs to be tried again go to the front,
    // those from earlier sessions are queued behind them in name order.
    std::deque<Run> due;
    std::vector<Watch> watches;
    // Holds back the whole queue, not one run: when the service cannot be reached, the next run
    // would fare no better.
    Clock::time_point hold_until{};
    // Zero means no failure since the last final answer, so the next failure starts again from
    // first_back_off_ms.
    Clock::duration back_off{};
    bool stopping = false;
    Clock::time_point end_by = Clock::time_point::max();  // the grace at the end runs out
    bool abandoned = false;  // the thread is left to the process's end
    bool busy = false;  // working on something taken from the queues
    bool finished = false;
    // The exchange under way: its sockets (our own copies) are shut at its deadline or at the
    // stop, which ends any wait inside the library at once.
    bool exchanging = false;
    // Set once the guard has shut this exchange's sockets. Without it the guard would find the
    // deadline passed at every turn and never go back to sleep.
    bool cut = false;
    Clock::time_point deadline{};
    std::vector<int> sockets;
    std::shared_ptr<Lookup> lookup;
    Tally before;
    std::thread thread;
    std::thread guard;
};
// A sender whose thread did not end in time is left to the process's end, never freed.
Sender* sender = nullptr;

// When the exchange under way is cut off.
Clock::time_point cut_time(const Sender& s) { return std::min(s.deadline, s.end_by); }

// --- Files

// Temporary files of a save killed half way: ours (NAME.keys.part from older games) or the
// atomic save's (NAME.keys.XXXXXX).
bool is_stale_temp(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const std::size_t keys = name.rfind(".keys.");
    if (!name.starts_with("run-") || keys == std::string::npos) return false;
    // Counts what follows ".keys.", itself 6 characters. For run-0123456789abcdef.keys.a1B2c3 the
    // size is 32 and keys is 20, so the tail is 6 and the name matches.
    const std::size_t tail = name.size() - keys - 6;
    if (!name.ends_with(".part") && tail != 6) return false;
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    const fs::file_time_type changed = entry.last_write_time(ec);
    // A file whose time cannot be read is left alone, and so is one dated in the future, since its
    // age comes out negative.
    return !ec && fs::file_time_type::clock::now() - changed > stale_temp_age;
}

// Written whole before it is sent: a run the service never got is there at the next start.
Run keep_waiting(Sender& s, std::string bytes) {
    Run run;
    // An empty folder is start_sender's mark that runs cannot be kept on disk.
    if (s.folder.empty()) {
        run.bytes = std::move(bytes);
        return run;
    }
    const fs::path file = s.folder / waiting_name(bytes);
    // A failed write does not lose the run: it goes on from memory, but then lasts only as long as
    // this session.
    if (const Result<void> kept = write_file_atomically(file.string(), bytes); !kept) {
        report_problem("cannot keep the run in " + s.folder.string() + " (" + kept.error() + "); it is sent from memory");
        run.bytes = std::move(bytes);
        return run;
    }
    run.file = file;
    return run;
}

// Kept for the player, never deleted: the run and the service's reason beside it.
std::string keep_refused(Sender& s, const Run& run, const std::string& bytes, const std::string& reason) {
    std::error_code ec;
    fs::create_directories(s.refused_folder, ec);
    // A run held in memory gets the name it would have had in the waiting folder, so a refused run
    // is named by its bytes either way.
    const fs::path target = s.refused_folder / (run.file.empty() ? waiting_name(bytes) : run.file.filename().string());
    if (!ec) {
        if (run.file.empty()) {
            if (const Result<void> kept = write_file_atomically(target.string(), bytes); !kept) return kept.error();
        } else {
            // A move, not a copy: once out of the waiting folder the run is not offered again at
            // the next start. If the move fails the file stays there and will be.
            fs::rename(run.file, target, ec);
        }
    }
    if (ec) return "cannot move it to " + s.refused_folder.string() + ": " + ec.message();
    const Result<void> noted = write_file_atomically(target.string() + ".reason", reason + "\n");
    // Empty means all went well. A text can also mean that the run itself was kept and only its
    // reason could not be written.
    return noted ? std::string() : noted.error();
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The one line a start gives about the runs that waited from before.
void tell_about_before(Sender& s) {
    Tally& t = s.before;
    // Both note_before_done and the end of run_sender come here; told lets only the first of them
    // print.
    if (t.total == 0 || t.told) return;
    t.told = true;
    // What is left after the four outcomes: of 5 runs with 2 sent, 1 refused and 1 gone, 1 still
    // waits.
    const int waiting = t.total - t.sent - t.refused - t.unreadable - t.gone;
    std::string line = plural(t.total, "run", "runs") + " waited in " + s.folder.string() + ":";
    std::string parts;
    // The first part follows the colon after a space and later ones after a semicolon, as in "3
    // runs waited in F: 2 sent to U; 1 still wait".
    const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? " " : "; ") + part; };
    if (t.sent > 0) add(std::to_string(t.sent) + " sent to " + s.url);
    if (t.refused > 0) add(std::to_string(t.refused) + " refused, kept in " + s.refused_folder.string());
    if (t.unreadable > 0) add(std::to_string(t.unreadable) + " cannot be read (" + t.unreadable_why + ")");
    if (waiting > 0) add(std::to_string(waiting) + " still wait" + (t.waiting_why.empty() ? "" : " (" + t.waiting_why + ")"));
    if (t.gone > 0) add(std::to_string(t.gone) + " sent by another game");
    report_problem(line + parts);
}

void note_before_done(Sender& s) {
    const Tally& t = s.before;
    // Prints as soon as the last of the earlier runs is settled. While one is still waiting the
    // sums differ, and the line comes when the sender ends.
    if (t.sent + t.refused + t.unreadable + t.gone == t.total) tell_about_before(s);
}

// --- The network

#ifdef TUVAK_SCORE_SENDING

struct Answer {
    // True for a whole response of any status, an error status included. The status and the two
    // header values are filled in only then; otherwise why tells the reason.
    bool reached = false;
    bool stopped = false;  // cut off by the end of the game
    std::string why;  // when not reached
    int status = 0;
    std::string content_type;
    std::string body;
    std::string retry_after;
};

bool is_numeric_host(const std::string& host) {
    return host.find(':') != std::string::npos ||
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The system's lookup cannot be interrupted: it runs apart, and the sender stops waiting for
// it at the deadline or the stop.
Result<std::string> look_up(Sender& s, const std::string& host, Clock::time_point deadline) {
    // Owned jointly with the detached thread, so whichever side finishes last frees it.
    auto lookup = std::make_shared<Lookup>();
    {
        const std::lock_guard guard(s.lock);
        // Testing stopping and storing the lookup under one lock leaves no gap: a stop either
        // comes first and is seen here, or comes later and finds the lookup to abandon.
        if (s.stopping) return failure("the game is ending");
        s.lookup = lookup;
    }
    try {
        // Captures copies only, never the Sender, which may be deleted while the system's lookup
        // is still running.
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            std::string ip;
            std::string error;
            if (const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); status != 0) {
                error = ::gai_strerror(status);
            } else {
                char text[NI_MAXHOST] = {};
                // Only the first address found is used, turned into numeric text because that is
                // what the client's address map takes.
                if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
                    ip = text;
                } else {
                    error = "no address";
                }
                ::freeaddrinfo(found);
            }
            const std::lock_guard guard(lookup->lock);
            lookup->ip = ip;
            lookup->error = error;
            lookup->done = true;
            lookup->done_or_abandoned.notify_all();
        }).detach();
    } catch (const std::exception& e) {
        return failure(std::string("cannot look up the name: ") + e.what());
    }
    std::unique_lock wait(lookup->lock);
    // The predicate is tested before sleeping, so an answer that came before this wait is not
    // missed. False means the deadline passed with neither an answer nor a stop.
    const bool ended = lookup->done_or_abandoned.wait_until(wait, deadline, [&] { return lookup->done || lookup->abandoned; });
    if (!ended) return failure("its name was not found in time");
    if (!lookup->done) return failure("the game is ending");
    if (!lookup->error.empty()) return failure("its name is not found: " + lookup->error);
    return lookup->ip;
}

std::string error_text(httplib::Error error) {
    if (error == httplib::Error::SSLServerVerification) return "its certificate is not trusted";
    return httplib::to_string(error);
}

Answer exchange(Sender& s, const std::string& method, const std::string& path, const std::string& body) {
    Answer answer;
    // Taken before the name lookup, so a slow lookup leaves less time for the connection and the
    // answer.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s.times.exchange_deadline_ms);
    const std::string& host = s.address.host;
    std::string ip;
    if (!is_numeric_host(host)) {
        const Result<std::string> found = look_up(s, host, deadline);
        if (!found) {
            answer.why = found.error();
            return answer;
        }
        ip = found.value();
    }
    std::unique_ptr<httplib::ClientImpl> client;
    if (s.address.https) {
        auto secure = std::make_unique<httplib::SSLClient>(host, s.address.port);
        secure->enable_server_certificate_verification(true);
        client = std::move(secure);
    } else {
        client = std::make_unique<httplib::ClientImpl>(host, s.address.port);
    }
    client->set_connection_timeout(connect_timeout_s);
    client->set_read_timeout(io_timeout_s);
    client->set_write_timeout(io_timeout_s);
    client->set_keep_alive(false);
    // Connects to the address already found, so the library makes no lookup of its own that
    // nothing could interrupt. The client still carries the host's name, which the certificate is
    // checked against.
    if (!ip.empty()) client->set_hostname_addr_map({{host, ip}});
    client->set_socket_options([&s](int socket) {
        // A copy of our own: the guard may shut it while the library closes and reuses its number.
        const int copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return;
        const std::lock_guard guard(s.lock);
        s.sockets.push_back(copy);
        if (Clock::now() >= cut_time(s)) ::shutdown(copy, SHUT_RDWR);
    });
    httplib::Request request;
    request.method = method;
    request.path = s.address.path + path;
    if (method == "POST") {
        request.body = body;
        request.set_header("Content-Type", "text/plain");
    }
    bool too_long = false;
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        // Tested before appending, so the body never passes 65536 bytes: with 65000 held, a piece
        // of 1000 is turned down. Returning false makes the library give up the request, and
        // too_long keeps the reason, which its error would not tell.
        if (answer.body.size() + size > max_answer_bytes) {
            too_long = true;
            return false;
        }
        answer.body.append(data, size);
        return true;
    };
    {
        const std::lock_guard guard(s.lock);
        s.exchanging = true;
        s.cut = false;
        s.deadline = deadline;
    }
    // The guard may be in a wait without a time limit; this makes it look again and set its alarm
    // for the new deadline.
    s.wake.notify_all();
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool ok = client->send(request, response, error);
    std::string cut_why;
    {
        const std::lock_guard guard(s.lock);
        s.exchanging = false;
        // The end of the game is tested first because post keeps quiet about a run cut off by it.
        // These reasons are used only if the request failed: a whole answer that arrives just past
        // the deadline still counts.
        if (Clock::now() >= s.end_by) {
            answer.stopped = true;
            cut_why = "the game ended first";
        } else if (Clock::now() >= deadline) {
            cut_why = "no whole answer in " + std::to_string(s.times.exchange_deadline_ms / 1000) + " s";
        }
        // Closed under the lock and taken off the list at once, so the guard cannot shut a number
        // that meanwhile belongs to another file.
        for (const int socket : s.sockets) ::close(socket);
        s.sockets.clear();
    }
    if (too_long) {
        answer.why = "its answer is longer than " + std::to_string(max_answer_bytes) + " bytes";
    } else if (!ok) {
        answer.why = cut_why.empty() ? error_text(error) : cut_why;
    } else {
        answer.reached = true;
        answer.status = response.status;
        answer.content_type = response.get_header_value("Content-Type");
        answer.retry_after = response.get_header_value("Retry-After");
    }
    return answer;
}

// The guard shuts the exchange under way at its deadline, or at once when the game ends.
void guard_loop(Sender& s) {
    std::unique_lock wait(s.lock);
    for (;;) {
        if (s.exchanging && !s.cut && Clock::now() >= cut_time(s)) {
            for (const int socket : s.sockets) ::shutdown(socket, SHUT_RDWR);
            s.cut = true;
        }
        if (s.finished || s.abandoned) return;
        if (s.exchanging && !s.cut) {
            // Every wake leads back to the tests above, so when a stop brings end_by forward the
            // earlier cut time is taken up at once.
            s.wake.wait_until(wait, cut_time(s));
        } else {
            s.wake.wait(wait);
        }
    }
}

void hold_back(Sender& s, std::int64_t retry_after_s) {
    // back_off holds the doubled pause even when Retry-After replaces it for this once. On a third
    // failure with Retry-After 120 the wait is 120 s while back_off is 20, so a fourth without the
    // header waits 40 s.
    Clock::duration wait = s.back_off == Clock::duration{} ? std::chrono::milliseconds(s.times.first_back_off_ms)
                                                           : std::min<Clock::duration>(longest_back_off, s.back_off * 2);
    s.back_off = wait;
    if (retry_after_s > 0) wait = std::min<Clock::duration>(longest_retry_after, seconds(retry_after_s));
    const std::lock_guard guard(s.lock);
    s.hold_until = Clock::now() + wait;
}

// Called without the lock and with the run already off the queue. Each path must therefore settle
// the run as sent, refused, gone or unreadable, or put it back on due; otherwise it is forgotten
// for this session.
void post(Sender& s, Run run) {
    std::string bytes = run.bytes;
    const std::string shown = run.file.empty() ? std::string("memory") : run.file.string();
    if (!run.file.empty()) {
        const Result<std::vector<std::uint8_t>> read =
            read_path_bytes(run.file.string(), run.file.string(), IfMissing::fail, max_run_bytes);
        if (!read && read.kind() == FailureKind::missing) {
            if (run.from_before) ++s.before.gone;  // another game sent it meanwhile
            note_before_done(s);
            return;
        }
        // The file stays in place and is not tried again in this session; the next start finds it.
        // A damaged one goes on instead, with bytes empty, and is refused below with the read's
        // error.
        if (!read && read.kind() != FailureKind::damaged) {
            if (run.from_before) {
                ++s.before.unreadable;
                if (s.before.unreadable_why.empty()) s.before.unreadable_why = read.error();
            } else {
                report_problem("the run in " + shown + " cannot be read: " + read.error());
            }
            note_before_done(s);
            return;
        }
        if (read) bytes.assign(read.value().begin(), read.value().end());
        const Result<std::string> checked =
            read ? check_waiting_run(bytes) : Result<std::string>(failure(read.error()));
        if (!checked) {
            // The game's own refusal: the service could never take it.
            const std::string kept = keep_refused(s, run, bytes, "the game did not send it: " + checked.error());
            if (run.from_before) {
                ++s.before.refused;
            } else {
                report_problem("the run in " + shown + " is not sent: " + checked.error());
            }
            if (!kept.empty()) report_problem(kept);
            note_before_done(s);
            return;
        }
    }
    const Answer answer = exchange(s, "POST", "/api/runs", bytes);
    // A service that was not reached counts as a run that waits, with no Retry-After, so the
    // doubling back-off applies.
    const PostVerdict verdict = answer.reached
                                    ? judge_post_answer(answer.status, answer.content_type, answer.body, answer.retry_after)
                                    : PostVerdict{PostOutcome::waits, 0, s.url + " cannot be reached (" + answer.why + ")", 0};
    if (verdict.outcome == PostOutcome::waits) {
        std::string why = verdict.why;
        if (answer.reached) why = s.url + " " + why;
        // hold_back takes the lock itself, so it must come before the lock below: the mutex cannot
        // be taken twice by one thread.
        hold_back(s, verdict.retry_after_s);
        if (run.from_before) s.before.waiting_why = why;
        // Cut off by the end of the game, the run is said to wait when the sender ends.
        if (!run.from_before && !run.told && !answer.stopped) {
            report_problem("the run waits in " + shown + ": " + why);
            run.told = true;
        }
        const std::lock_guard guard(s.lock);
        s.due.push_front(std::move(run));
        return;
    }
    // A refusal clears the back-off too: the service is answering, so the next run need not wait.
    s.back_off = {};
    if (verdict.outcome == PostOutcome::taken) {
        std::error_code ec;
        // Deleted only after the service has taken the run. If the game dies before this line, the
        // run is sent once more at the next start.
        if (!run.file.empty()) fs::remove(run.file, ec);
        if (run.from_before) {
            ++s.before.sent;
        } else {
            report_problem("the run was sent to " + s.url + ": id " + std::to_string(verdict.id));
            const std::lock_guard guard(s.lock);
            s.watches.push_back({verdict.id, Clock::now() + std::chrono::milliseconds(s.times.first_poll_ms), 0});
        }
    } else {
        const std::string kept = keep_refused(s, run, bytes, verdict.why);
        if (run.from_before) {
            ++s.before.refused;
        } else {
            report_problem(s.url + " refused the run: " + verdict.why + (kept.empty() ? "; it is kept in " + s.refused_folder.string() : ""));
        }
        if (!kept.empty()) report_problem(kept);
    }
    note_before_done(s);
}

// The watch is already off the list, so returning drops it. An unreachable service, another status
// and an open verdict all count as one look, and none of them touches the back-off of the posts.
void poll(Sender& s, Watch watch) {
    const Answer answer = exchange(s, "GET", "/api/runs/" + std::to_string(watch.id), {});
    if (answer.reached && answer.status == 200) {
        const RunState state = describe_run_state(answer.body);
        if (state.decided) {
            report_problem(state.line);
            return;
        }
    }
    if (++watch.polls >= most_polls) return;
    // With first_poll_ms at 2000 the pauses are 2, 4, 6 s and so on, 28 s after the 14th look and
    // 30 s from the 15th. With the first 2 s the 40 looks span about 16 minutes.
    watch.due = Clock::now() + std::min<Clock::duration>(longest_poll, std::chrono::milliseconds(s.times.first_poll_ms) * watch.polls);
    const std::lock_guard guard(s.lock);
    s.watches.push_back(watch);
}

#endif

// The next thing to do, or nothing when the sender is to end.
enum class Step { keep, post, poll, end };

// Each turn picks one step under the lock and does its file or network work without it, so
// send_run is not held up meanwhile. New runs are kept first, then waiting runs are posted, then
// verdicts are looked for.
void send_loop(Sender& s) {
    for (;;) {
        std::unique_lock wait(s.lock);
        s.busy = false;
        s.wake.notify_all();
        Step step = Step::end;
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            // Comes before the tests for the end, so a run handed over just before the stop is
            // still written to the folder even when the grace is used up.
            if (!s.handed.empty()) {
                step = Step::keep;
                break;
            }
            // At the end, what can go at once goes within the grace; nothing waits out a back-off.
            if (s.stopping && now >= s.end_by) break;
            if (!s.due.empty()) {
                if (now >= s.hold_until) {
                    step = Step::post;
                    break;
                }
                next = s.hold_until;
            }
            // Reached with nothing to post or with the queue held back. Verdicts are not looked
            // for once the game is ending.
            if (s.stopping) break;
            const auto soonest = std::min_element(s.watches.begin(), s.watches.end(),
                                                  [](const Watch& a, const Watch& b) { return a.due < b.due; });
            if (soonest != s.watches.end()) {
                if (now >= soonest->due) {
                    step = Step::poll;
                    break;
                }
                next = std::min(next, soonest->due);
            }
            if (next == Clock::time_point::max()) {
                s.wake.wait(wait);
            } else {
                s.wake.wait_until(wait, next);
            }
        }
        if (step == Step::end) return;
        // Set before the item leaves its queue and under the same lock, so wait_for_score_sender
        // cannot see empty queues and an idle sender while work is in hand.
        s.busy = true;
        if (step == Step::keep) {
            std::string bytes = std::move(s.handed.front());
            s.handed.pop_front();
            wait.unlock();
            Run run = keep_waiting(s, std::move(bytes));
            wait.lock();
            // The session's own run goes first: the player waits to hear of it.
            s.due.push_front(std::move(run));
            continue;
        }
#ifdef TUVAK_SCORE_SENDING
        if (step == Step::post) {
            Run run = std::move(s.due.front());
            s.due.pop_front();
            wait.unlock();
            post(s, std::move(run));
        } else {
            const auto soonest = std::min_element(s.watches.begin(), s.watches.end(),
                                                  [](const Watch& a, const Watch& b) { return a.due < b.due; });
            // Copied out first, as erase invalidates the iterator. The list cannot be empty: the
            // lock has been held since this step was chosen.
            const Watch watch = *soonest;
            s.watches.erase(soonest);
            wait.unlock();
            poll(s, watch);
        }
#else
        // Nothing can be posted in this build, and runs left in the queue would make the loop
        // choose the same step for ever. The files in the folder are not touched.
        s.due.clear();
        s.watches.clear();
#endif
    }
}

void run_sender(Sender& s) {
    // A write to a connection the other side closed must not end the game.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks the signal for this thread and the lookup threads it starts, not for the rest of the
    // game. A write to a closed connection then fails with an error the library can report.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // An exception that left a thread's function would end the whole program.
    try {
        send_loop(s);
    } catch (const std::exception& e) {
        report_problem(std::string("the score sender stopped: ") + e.what());
    } catch (...) {
        report_problem("the score sender stopped");
    }
    const std::lock_guard guard(s.lock);
    // What never reached the service stays where it waits; a run only in memory is lost.
    for (const Run& run : s.due) {
        // Earlier runs are covered by the one line of tell_about_before.
        if (run.from_before) continue;
        if (run.file.empty()) {
            report_problem("the run could not be sent and could not be kept: it is lost");
        } else if (!run.told) {
            report_problem("the run waits in " + run.file.string() + " for the next start");
        }
    }
    if (s.before.total > 0) tell_about_before(s);
    // Set after the last messages and under the lock: stop_score_sender takes it as the end of the
    // work, and the guard leaves its loop on it.
    s.finished = true;
    s.busy = false;
    s.wake.notify_all();
}

void start_threads(Sender& s) {
    s.thread = std::thread(run_sender, std::ref(s));
#ifdef TUVAK_SCORE_SENDING
    // Without a guard nothing could cut an exchange, so the sender does not run alone. Its thread
    // must be stopped and joined before the throw, since destroying a std::thread that is still
    // joinable ends the program.
    try {
        s.guard = std::thread(guard_loop, std::ref(s));
    } catch (...) {
        {
            const std::lock_guard guard(s.lock);
            s.stopping = true;
            s.end_by = Clock::now();
        }
        s.wake.notify_all();
        s.thread.join();
        throw;
    }
#endif
}

void start_sender(const std::string& url, const std::string& save_folder, const SenderTimes& times) {
    const Result<ServiceAddress> address = parse_service_address(url);
    if (!address) {
        report_problem(address.error());
        return;
    }
    // Owned here until both threads run: if start_threads throws, the Sender is freed and the
    // global pointer stays null, which makes send_run do nothing.
    auto made = std::make_unique<Sender>();
    Sender& s = *made;
    s.times = times;
    s.url = url;
    s.address = address.value();
    s.folder = resolve_below(save_folder, waiting_runs_folder);
    s.refused_folder = resolve_below(save_folder, refused_runs_folder);
    std::error_code ec;
    fs::create_directories(s.folder, ec);
    if (ec || !fs::is_directory(s.folder, ec)) {
        report_problem("cannot keep runs in " + s.folder.string() + " (" + (ec ? ec.message() : "it is not a folder") +
            "): runs are sent from memory and none waits for the next start");
        // From here on the empty path stands for "cannot keep": the scan below is skipped and
        // keep_waiting leaves runs in memory.
        s.folder.clear();
    }
    std::vector<fs::path> waiting;
    if (!s.folder.empty()) {
        for (fs::directory_iterator it(s.folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (is_stale_temp(*it)) {
                // An error of its own, so a temporary file that cannot be removed does not end the
                // scan, which stops on ec.
                std::error_code removed;
                fs::remove(it->path(), removed);
            } else if (it->path().extension() == ".keys") {
                waiting.push_back(it->path());
            }
        }
    }
    // A folder is listed in no particular order; sorting gives the same order at each start. The
    // names are fingerprints, so it is not the order of play.
    std::sort(waiting.begin(), waiting.end());
    for (const fs::path& file : waiting) s.due.push_back({file, {}, true, false});
    s.before.total = static_cast<int>(waiting.size());
    // The queue and the total must be complete before this: they are filled without the lock, as
    // no other thread exists yet.
    start_threads(s);
    sender = made.release();
}

}  // namespace

void start_score_sender(const std::string& url, const std::string& save_folder, const SenderTimes& times) {
    // There is one sender at a time. Stopping the old one can take its grace and stop_wait, 2 s
    // with the default times.
    if (sender != nullptr) stop_score_sender();
    // The game plays on whatever happens here.
    try {
        start_sender(url, save_folder, times);
    } catch (const std::exception& e) {
        report_problem(std::string("cannot start sending runs: ") + e.what());
    }
}

Result<std::string> choose_score_service(const std::string& url_option, const std::string& save_folder) {
    std::string url = url_option;
    if (url.empty()) {
        const std::string path = resolve_below(save_folder, score_service_file);
        // A missing file reads as empty and so means no service, without a message.
        const Result<std::vector<std::uint8_t>> bytes =
            read_path_bytes(path, path, IfMissing::read_empty, max_service_file_bytes);
        if (!bytes) {
            report_problem(bytes.error() + "; no runs are sent");
            return std::string();
        }
        const std::vector<std::uint8_t>& text = bytes.value();
        const Result<std::string> line =
            read_service_file_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        if (!line || line.value().empty()) return std::string();
        url = line.value();
        if (const Result<ServiceAddress> checked = parse_service_address(url); !checked) {
            report_problem(path + ": " + checked.error() + "; no runs are sent");
            return std::string();
        }
    }
    // For an address given as an option, a failure goes back to the caller, while one from the
    // file was already reported above and gave an empty result.
    if (const Result<ServiceAddress> checked = parse_service_address(url); !checked) return failure(checked.error());
#ifndef TUVAK_SCORE_SENDING
    return failure("this build of the game cannot send runs to a score service");
#else
    return url;
#endif
}

void send_run(std::string run) {
    // The pointer is read without a lock, so starting, sending, stopping and waiting must not
    // overlap on different threads.
    if (sender == nullptr) return;
    const std::lock_guard guard(sender->lock);
    sender->handed.push_back(std::move(run));
    sender->wake.notify_all();
}

void stop_score_sender() {
    if (sender == nullptr) return;
    Sender& s = *sender;
    std::unique_lock wait(s.lock);
    s.stopping = true;
    // Also moves cut_time forward: an exchange with 15 s left before its deadline now has only the
    // grace.
    s.end_by = Clock::now() + std::chrono::milliseconds(s.times.end_grace_ms);
    if (s.lookup) {
        const std::lock_guard abandon(s.lookup->lock);
        s.lookup->abandoned = true;
        s.lookup->done_or_abandoned.notify_all();
    }
    s.wake.notify_all();
    // Waits until finished or until the grace and stop_wait are over. The second span gives a
    // thread cut off at end_by time to put its run back and report it.
    const bool ended = s.wake.wait_until(wait, s.end_by + stop_wait, [&] { return s.finished; });
    // Lets the guard leave its loop even if the sender's thread never finishes; otherwise the join
    // below would hang.
    s.abandoned = !ended;
    s.wake.notify_all();
    // The guard needs the lock to see the flags and return, so joining it with the lock held would
    // never end.
    wait.unlock();
    if (s.guard.joinable()) s.guard.join();
    if (!ended) {
        // Left to the process's end with what it holds; the runs it had stay waiting.
        s.thread.detach();
        // The detached thread still uses the Sender, so it is not deleted; with the pointer null,
        // later calls act as if none had been started.
        sender = nullptr;
        return;
    }
    // finished is set before the thread has let go of the lock, so it must be joined before the
    // Sender is deleted.
    s.thread.join();
    delete sender;
    sender = nullptr;
}

bool wait_for_score_sender(int wait_ms) {
    if (sender == nullptr) return true;
    Sender& s = *sender;
    std::unique_lock wait(s.lock);
    return s.wake.wait_for(wait, std::chrono::milliseconds(wait_ms), [&] {
        const Clock::time_point now = Clock::now();
        // The same test as in send_loop, so a queue held back counts as nothing to do. If the time
        // runs out, the result is this predicate's last value.
        const bool posting = !s.due.empty() && now >= s.hold_until;
        const bool polling = std::any_of(s.watches.begin(), s.watches.end(), [&](const Watch& w) { return now >= w.due; });
        return s.finished || (!s.busy && s.handed.empty() && !posting && !polling);
    });
}
