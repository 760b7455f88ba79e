// SPDX-License-Identifier: MIT
#include "service.h"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "connections.h"
#include "platform/numbers.h"
#include "storage.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Entries a table shows; a verified run below them has no place to tell.
constexpr int table_length = 100;

// Per address: a bucket that fills at a steady rate; each POST takes one.
class RateLimiter {
public:
    // The rate is given per minute but kept per second, since time is measured in seconds. With 30
    // per minute and a burst of 5, an address may send five runs at once and after that one every
    // 2 seconds.
    RateLimiter(double per_minute, double burst) : per_second_(per_minute / 60.0), burst_(burst) {}
    // 0 when allowed, else the seconds to wait.
    int take(const std::string& address) {
        // One lock covers the whole step, because handlers on several threads may look up, refill
        // and take from the same bucket at once.
        const std::lock_guard guard(lock_);
        const Clock::time_point now = Clock::now();
        // try_emplace leaves a known address's bucket as it is; an address not in the map starts
        // with a full one, so its first POST passes whenever the burst is at least 1.
        Bucket& bucket = buckets_.try_emplace(address, Bucket{burst_, now}).first->second;
        const double elapsed = std::chrono::duration<double>(now - bucket.last).count();
        // The refill is worked out on demand instead of by a timer. At 0.5 tokens a second with a
        // burst of 5, a bucket holding 4.8 after one second would reach 5.3 and is cut to 5, so a
        // long silence earns no more than one burst.
        bucket.tokens = std::min(burst_, bucket.tokens + elapsed * per_second_);
        // Moved forward on a refusal too: the elapsed time is already in the tokens as a fraction,
        // and leaving the old time would count it again at the next call.
        bucket.last = now;
        if (bucket.tokens >= 1.0) {
            bucket.tokens -= 1.0;
            return 0;
        }
        // Full buckets say nothing: dropped, so the map holds only recent senders.
        if (buckets_.size() > 100000) buckets_.clear();
        return static_cast<int>((1.0 - bucket.tokens) / per_second_) + 1;
    }

private:
    // Tokens are fractional, so that short gaps between requests still add up to a whole one.
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    double per_second_;
    double burst_;
    std::mutex lock_;
    std::map<std::string, Bucket> buckets_;
};

// The page's WebAssembly and data go as the .gz the build left beside them, to a browser
// that takes gzip; text the server compresses itself.
void send_packed(const std::string& folder, const httplib::Request& request, httplib::Response& response) {
    // The content type is the one already set for the plain file. It stays on the packed answer,
    // because it describes the data after the browser has unpacked it.
    const std::string type = response.get_header_value("Content-Type");
    const bool text = type.rfind("text/", 0) == 0 || type.find("javascript") != std::string::npos ||
                      type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
    if (text || request.get_header_value("Accept-Encoding").find("gzip") == std::string::npos) return;
    // The handler serves only the /play mount, so the path has that prefix: /play/a.wasm leaves
    // /a.wasm, which is joined to the folder without another slash.
    std::string name = request.path.substr(std::string_view("/play").size());
    if (name.empty() || name.back() == '/') name += "index.html";
    const std::filesystem::path plain(folder + name), gz(folder + name + ".gz");
    std::error_code failed;
    // A .gz older than its file is stale: the file goes as it is.
    const auto packed_at = std::filesystem::last_write_time(gz, failed);
    // The order matters, as both calls share one error code: the first test catches a missing .gz
    // before the second call overwrites the code, and the last one catches a plain file whose time
    // cannot be read. In each case the answer stays as it was.
    if (failed || packed_at < std::filesystem::last_write_time(plain, failed) || failed) return;
    std::ifstream packed(gz, std::ios::binary);
    if (!packed) return;
    response.body.assign(std::istreambuf_iterator<char>(packed), std::istreambuf_iterator<char>());
    // Set only once the packed bytes are the body; with this header on a plain body the browser
    // would try to unpack it and fail.
    response.set_header("Content-Encoding", "gzip");
    response.set_header("Vary", "Accept-Encoding");
}

// Host name and process id together tell apart servers that share a database. The array starts as
// zeros and its last byte is never offered to gethostname, so the name ends properly even when it
// is cut short.
std::string default_worker_name() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid());
}

// Whether a verifier holds the run at this moment is an inner matter: clients see "queued" until
// there is an outcome. Other states pass through unchanged.
std::string public_state(const std::string& state) { return state == "running" ? "queued" : state; }

// Reads the first group of the route's pattern, so it fits only routes that capture an id. Text
// that yields no number in range becomes 0, which lies below the lowest id accepted here.
std::int64_t id_of(const httplib::Request& request) {
    return parse_integer(request.matches[1].str(), 1, INT64_MAX).value_or(0);
}

void answer_json(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump() + "\n", "application/json");
}

}  // namespace

// Shared by the request threads, the verifiers and the keeper, who reach it by plain pointer, so
// it must outlive them all. storage_lock guards storage, fault_lock guards last_fault, and
// wake_lock serves only the two condition variables. Where two are held at once, storage_lock is
// taken before fault_lock; the reverse order could deadlock.
struct ScoreService::State {
    ServiceOptions options;
    std::unique_ptr<httplib::Server> http;
    int port = 0;
    std::mutex storage_lock;  // one request at a time on the request connection
    std::unique_ptr<Storage> storage;
    RateLimiter posts;
    std::mutex wake_lock;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    std::mutex stop_lock;
    std::vector<std::thread> verifiers;
    // Declared after http, which it is created with, so that it is destroyed first.
    std::unique_ptr<ConnectionFront> front;
    std::thread keeper;
    std::condition_variable keeper_wake;  // its own: a run's wake-up must reach a verifier
    std::mutex fault_lock;
    std::string last_fault;

    explicit State(const ServiceOptions& chosen)
        : options(chosen), posts(chosen.posts_per_minute, chosen.post_burst) {}

    // A fault of the server's own: logged, shown by /healthz, never a verdict.
    void note_fault(const std::string& what) {
        // Called from several threads, at times with storage_lock held, so it must not touch the
        // storage. The last fault is replaced by a later one but never cleared: /healthz may show
        // an old one while all is well.
        std::fprintf(stderr, "tuvak-scores: %s\n", what.c_str());
        const std::lock_guard guard(fault_lock);
        last_fault = what;
    }

    // One verifier's thread: claim a run, replay it, store the verdict. It owns its database
    // connection, so it needs no storage_lock and a long replay holds up no request. The stop flag
    // is read only between rounds, so a stop waits for the run in hand.
    void verify_loop(std::unique_ptr<Storage> own, const std::string& worker) {
        while (!stopping.load()) {
            const Result<std::optional<ClaimedRun>> claimed = own->claim_run(worker, options.lease_seconds);
            if (!claimed) note_fault(worker + ": cannot take a run: " + claimed.error());
            // A failed claim and an empty queue both lead to the wait; without it a broken
            // database would be asked, and the fault logged, in a tight loop.
            if (!claimed || !claimed.value()) {
                // Other servers add runs too: look again within a second even unwoken.
                std::unique_lock guard(wake_lock);
                // There is no condition to check: a wake-up, real or spurious, only leads to
                // another claim. A notice sent while this thread was not waiting is lost, which
                // costs at most a second.
                wake.wait_for(guard, std::chrono::seconds(1));
                continue;
            }
            // A reference into claimed, which lives until the end of this round; the run's text is
            // not copied.
            const ClaimedRun& run = *claimed.value();
            const std::string id = std::to_string(run.id);
            const Result<Verdict> verdict = verify_run(options.verifier, run.text);
            if (!verdict) {
                // Tried again later, each time twice as late, up to the longest wait.
                const int shift = static_cast<int>(std::min<std::int64_t>(run.attempts, 16));
                const int delay = static_cast<int>(std::min<std::int64_t>(
                    std::int64_t{options.retry_seconds} << shift, options.retry_max_seconds));
                note_fault(worker + ": run " + id + " waits " + std::to_string(delay) + " s: " + verdict.error());
                // Done under this worker's name, as the claim was. If it fails, that is only noted
                // and the loop goes on with the next claim.
                if (const Result<bool> back = own->retry_run(run.id, worker, verdict.error(), delay); !back) {
                    note_fault(worker + ": cannot put run " + id + " back in the queue: " + back.error());
                }
                continue;
            }
            const Result<bool> finished = own->finish_run(run.id, worker, verdict.value());
            if (!finished) {
                // Its lease runs out and another verifier takes it.
                note_fault(worker + ": cannot store the verdict of run " + id + ": " + finished.error());
            } else if (!finished.value()) {
                // Only logged, not noted as a fault: losing a run to another verifier is no
                // failure of the server, so /healthz does not show it.
                std::fprintf(stderr, "tuvak-scores: %s: run %s was taken over before it was done\n", worker.c_str(),
                             id.c_str());
            }
        }
    }

    // The client: the peer, or behind trusted proxies, the address the nearest untrusted hop
    // had as the proxies saw it (X-Forwarded-For read from the right, each proxy's own skipped).
    std::string client_address(const httplib::Request& request) const {
        // Compares text exactly, which works because create() replaces the configured proxies with
        // their normal_address form and each hop below is brought to the same form.
        const auto is_trusted = [&](const std::string& address) {
            return std::find(options.trusted_proxies.begin(), options.trusted_proxies.end(), address) !=
                   options.trusted_proxies.end();
        };
        // A peer that is no trusted proxy could write what it likes in the header, so the header
        // is not even read.
        if (!is_trusted(request.remote_addr)) return request.remote_addr;
        std::vector<std::string> hops;
        // The header may occur several times, and each may hold a list. All are joined in order,
        // so the last element is the one added nearest to this server.
        for (std::size_t i = 0; i < request.get_header_value_count("X-Forwarded-For"); ++i) {
            std::istringstream list(request.get_header_value("X-Forwarded-For", i));
            for (std::string hop; std::getline(list, hop, ',');) hops.push_back(hop);
        }
        std::string client = request.remote_addr;
        // With trusted proxies P and Q, peer P and the header "X, C, Q", the walk passes Q, stops
        // at C and returns C; X, which C may have made up, is never looked at. If all hops are
        // trusted, the leftmost is returned, and with no header the peer.
        for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
            const std::size_t start = hop->find_first_not_of(" \t");
            const std::size_t end = hop->find_last_not_of(" \t");
            // A trusted proxy writes only addresses; anything else is no one's to believe.
            const std::string address = start == std::string::npos ? "" : normal_address(hop->substr(start, end - start + 1));
            if (address.empty()) return request.remote_addr;
            client = address;
            if (!is_trusted(address)) break;
        }
        return client;
    }

    struct Refusal {
        int status = 0;  // 0: read on (a chunked or compressed run is bounded as it is read)
        std::string why;
    };
    // Why the request's body is not read at all: only a run has one, in an encoding the server
    // can undo, and its declared length is within bounds.
    Refusal body_refusal(const httplib::Request& request) const {
        // A missing length reads as 0. Together with no Transfer-Encoding that means no body, so
        // ordinary GET requests leave here; a chunked body goes on to the checks below.
        const std::uint64_t length = request.get_header_value<std::uint64_t>("Content-Length");
        if (length == 0 && !request.has_header("Transfer-Encoding")) return {};
        if (request.method != "POST" || request.path != "/api/runs") return {413, "only a run is sent with a body"};
        // The library passes an encoding it does not know as it is.
        const std::string encoding = request.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "gzip" && encoding != "deflate" && encoding != "br" && encoding != "identity") {
            return {415, "a run is sent plain, gzip, deflate or br"};
        }
        // Bounds the bytes as sent. A small compressed body may unpack to far more, which
        // receive_run() catches as it reads.
        if (length > options.max_run_bytes) return {413, too_big()};
        return {};
    }

    std::string too_big() const {
        // Whole kilobytes, rounded down: 65536 bytes give 64, 1000000 give 976.
        return "a run holds at most " + std::to_string(options.max_run_bytes / 1024) + " KB";
    }

    // The run's body as decoded (chunks joined, gzip or deflate undone), read no further than
    // the bound: the next byte past it ends the request.
    void receive_run(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& read) {
        std::string body;
        bool over = false;
        const bool complete = read([&](const char* data, std::size_t size) {
            // Checked before appending, so the body never grows past the bound: with a limit of
            // 1000, 900 bytes held and a piece of 200, the sum of 1100 is over and the piece is
            // dropped. Returning false makes the library stop reading.
            over = body.size() + size > options.max_run_bytes;
            if (!over) body.append(data, size);
            return !over;
        });
        // Called however the reading ended, and before the run is stored. Requests other than POST
        // make this call in the pre-routing handler, as they have no body to wait for.
        ConnectionFront::request_read();
        // Tested before complete, because a read this code broke off itself also counts as
        // incomplete and would otherwise get the wrong answer.
        if (over) {
            answer_json(response, 413, {{"error", too_big()}});
        } else if (!complete) {
            // 415: an encoding the server cannot undo.
            answer_json(response, response.status == 415 ? 415 : 400, {{"error", "the body could not be read"}});
        } else {
            // The request is const, so a copy carries the decoded body and the client's address.
            // post_run() then limits and records the sender itself, not the proxy that all senders
            // may share.
            httplib::Request run = request;
            run.body = std::move(body);
            run.remote_addr = client_address(request);
            post_run(run, response);
        }
    }

    // Refused runs are kept for the record, their bodies only for a while.
    void keep_refused_bodies_bounded(std::unique_ptr<Storage> own) {
        while (!stopping.load()) {
            // Days are widened to 64 bits before the multiplication: 30 days make 2592000 seconds,
            // and a large setting does not overflow an int. A failure is logged and tried again in
            // the next round.
            const Result<std::int64_t> forgotten = own->forget_refused_bodies(
                std::int64_t{options.refused_keep_days} * 86400, options.refused_keep_bytes);
            if (!forgotten) std::fprintf(stderr, "tuvak-scores: %s\n", forgotten.error().c_str());
            std::unique_lock guard(wake_lock);
            // Unlike the verifiers' wait this one has a condition, checked before sleeping too: a
            // stop set just before is seen at once, and a spurious wake-up does not start a round
            // early.
            keeper_wake.wait_for(guard, std::chrono::minutes(10), [&] { return stopping.load(); });
        }
    }

    void post_run(const httplib::Request& request, httplib::Response& response) {
        // The cheapest check comes first, before the digest and the database. The token is spent
        // whatever follows, so an empty or repeated run counts against the sender as well.
        if (const int wait = posts.take(request.remote_addr); wait > 0) {
            response.set_header("Retry-After", std::to_string(wait));
            answer_json(response, 429, {{"error", "too many runs from this address"}});
            return;
        }
        if (request.body.empty()) {
            answer_json(response, 400, {{"error", "the body holds no run"}});
            return;
        }
        // Cosmetic variants of one run are that run.
        const std::string digest = run_digest(request.body);
        // Held from the count to the insert, so that two requests here cannot both take the last
        // free place. Other servers on the same database are not held back by it.
        const std::lock_guard guard(storage_lock);
        const Result<std::int64_t> waiting = storage->waiting_count();
        // With a limit of 100, a run is taken at 99 waiting and refused at 100. The check comes
        // before the digest is looked up, so a full queue turns away even a run already stored.
        if (waiting && waiting.value() >= options.queue_limit) {
            response.set_header("Retry-After", "30");
            answer_json(response, 503, {{"error", "too many runs wait for verification"}});
            return;
        }
        // A failed count is carried over as a failed insert, so one branch below answers both and
        // nothing is stored.
        const Result<AddedRun> added = waiting ? storage->add_run(request.body, digest, request.remote_addr)
                                               : Result<AddedRun>(waiting.failed());
        if (!added) {
            note_fault("cannot keep a run: " + added.error());
            response.set_header("Retry-After", "30");
            answer_json(response, 503, {{"error", "the server cannot keep runs just now"}});
            return;
        }
        // One new run needs one verifier. A repeated run wakes nobody and gets the same 202 with
        // the id the storage returned.
        if (added.value().is_new) wake.notify_one();
        answer_json(response, 202, {{"id", added.value().id}});
    }

    void get_run(const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard guard(storage_lock);
        const Result<std::optional<StoredRun>> found = storage->find_run(id_of(request));
        if (!answer_fault(found, response)) return;
        const std::optional<StoredRun>& run = found.value();
        if (!run) {
            answer_json(response, 404, {{"error", "no such run"}});
            return;
        }
        json body = {{"state", public_state(run->state)}, {"reason", run->reason}, {"name", run->name},
                     {"score", run->score}, {"stage", run->stage}, {"category", run->category}};
        // Only a place the table shows is told: 100 is given, 101 is left out.
        if (run->state == "verified" && run->place <= table_length) body["place"] = run->place;
        if (run->same_as != 0) body["same_as"] = run->same_as;
        answer_json(response, 200, body);
    }

    // False, with the answer 500 given, when the database failed.
    template <typename T>
    bool answer_fault(const Result<T>& result, httplib::Response& response) {
        // A caller must return at once on false, since the answer is already written and the
        // result holds no value to read.
        if (result) return true;
        note_fault("the database failed: " + result.error());
        answer_json(response, 500, {{"error", "the server failed"}});
        return false;
    }

    // The category a request names, main when none.
    static std::string category_of_request(const httplib::Request& request) {
        const std::string named = request.get_param_value("category");
        // An empty parameter, as in "?category=", counts as none.
        return named.empty() ? "main" : named.substr(0, 64);
    }

    void get_table(const httplib::Request& request, httplib::Response& response) {
        const std::string category = category_of_request(request);
        const std::lock_guard guard(storage_lock);
        const Result<std::vector<TableEntry>> table = storage->table(category, table_length);
        if (!answer_fault(table, response)) return;
        json entries = json::array();
        // Ranks are counted from the order the storage returns, so equal scores still get
        // different ranks.
        int rank = 0;
        for (const TableEntry& entry : table.value()) {
            entries.push_back({{"rank", ++rank}, {"name", entry.name}, {"score", entry.score}, {"stage", entry.stage},
                               {"run", entry.run}, {"category", entry.category}});
        }
        answer_json(response, 200, {{"category", category}, {"entries", entries}});
    }

    void get_front(const httplib::Request& request, httplib::Response& response) {
        const std::string category = category_of_request(request);
        const std::lock_guard guard(storage_lock);
        // Both queries run under one lock and both results are checked before any HTML is built,
        // so a failure gives a clean 500 and never half a page.
        const Result<std::vector<TableEntry>> table = storage->table(category, table_length);
        const Result<std::vector<std::string>> categories = storage->categories();
        if (!answer_fault(table, response) || !answer_fault(categories, response)) return;
        std::string html =
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>TUVAK world table</title>"
            "<style>body{font-family:monospace;background:#111;color:#eee}td,th{padding:2px 12px}"
            "a{color:#9cf}</style></head><body>\n<h1>TUVAK world table: " + escape_html(category) + "</h1>\n"
            "<p>Every entry is a replayed run. The main table holds whole games from stage 1 at NORMAL speed; other "
            "starts and settings have tables of their own:";
        // Names from the database and from the query are escaped wherever they enter the page;
        // numbers such as the run's id need no escaping.
        for (const std::string& name : categories.value()) {
            html += " <a href=\"/?category=" + escape_html(name) + "\">" + escape_html(name) + "</a>";
        }
        html += ". <a href=\"/play/index.html\">Play</a></p>\n"
                "<table>\n<tr><th>#</th><th>Name</th><th>Score</th><th>Stage</th><th>Category</th><th>Run</th></tr>\n";
        int rank = 0;
        for (const TableEntry& entry : table.value()) {
            const std::string id = std::to_string(entry.run);
            html += "<tr><td>" + std::to_string(++rank) + "</td><td>" + escape_html(entry.name) + "</td><td>" +
                    std::to_string(entry.score) + "</td><td>" + std::to_string(entry.stage) + "</td><td>" +
                    escape_html(entry.category) + "</td><td><a href=\"/runs/" + id +
                    ".keys\">keys</a> <a href=\"/play/index.html?watch=" + id + "\">watch</a></td></tr>\n";
        }
        html += "</table>\n</body></html>\n";
        response.set_content(html, "text/html; charset=utf-8");
    }

    void get_keys(const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard guard(storage_lock);
        const Result<std::optional<std::string>> found = storage->run_text(id_of(request));
        if (!answer_fault(found, response)) return;
        const std::optional<std::string>& text = found.value();
        // This route serves plain text, so its "not found" is plain text too, unlike the JSON of
        // the /api routes.
        if (!text) {
            response.status = 404;
            response.set_content("no such run\n", "text/plain");
            return;
        }
        response.set_content(*text, "text/plain; charset=utf-8");
    }

    // Not ok while runs wait on a fault of the server's, or the database fails.
    void get_health(httplib::Response& response) {
        // Copied out, and the lock let go, before storage_lock is taken. Other handlers note
        // faults while holding storage_lock, so holding both here in the opposite order could
        // deadlock.
        std::string last;
        {
            const std::lock_guard guard(fault_lock);
            last = last_fault;
        }
        const std::lock_guard guard(storage_lock);
        const Result<std::int64_t> waiting = storage->waiting_count();
        const Result<FaultCount> faults = storage->fault_count();
        if (!waiting || !faults) {
            const std::string why = !waiting ? waiting.error() : faults.error();
            answer_json(response, 503, {{"ok", false}, {"fault", "the database failed: " + why}});
            return;
        }
        // Runs waiting on faults turn "ok" to false but the status stays 200; only a failed query
        // gives 503. A monitor must therefore read the body, not just the status.
        json body = {{"ok", faults.value().runs == 0}, {"waiting", waiting.value()},
                     {"waiting_on_faults", faults.value().runs}};
        if (faults.value().runs > 0) body["fault"] = faults.value().last;
        if (!last.empty()) body["last_fault"] = last;
        answer_json(response, 200, body);
    }

    // Must run after http is set and before serving starts. Most handlers keep a pointer to this
    // State, so it may not be destroyed while the server can still call them.
    void route() {
        // A handler that meets a failing database answers 500 and logs it; the server goes on.
        http->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
            std::string what = "unknown";
            try {
                // Rethrowing is the only way to get at the exception behind the pointer; one not
                // derived from std::exception leaves the text at "unknown".
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "tuvak-scores: %s\n", what.c_str());
            answer_json(response, 500, {{"error", "the server failed"}});
        });
        http->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
            std::fprintf(stderr, "%s %s %s %d %zu\n", client_address(request).c_str(), request.method.c_str(),
                         request.path.c_str(), response.status, response.body.size());
        });
        // A client that asks before sending its body learns of a refusal here and can save the
        // upload; 100 tells it to go on.
        http->set_expect_100_continue_handler([this](const httplib::Request& q, httplib::Response& r) {
            const Refusal refusal = body_refusal(q);
            if (refusal.status == 0) return 100;
            answer_json(r, refusal.status, {{"error", refusal.why}});
            return refusal.status;
        });
        http->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
            if (const Refusal refusal = body_refusal(q); refusal.status != 0) {
                answer_json(r, refusal.status, {{"error", refusal.why}});
                // Handled ends the request with the refusal, so no route runs and the body is not
                // taken in as a run.
                return httplib::Server::HandlerResponse::Handled;
            }
            if (q.method != "POST") ConnectionFront::request_read();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The form with a content reader hands over the body piece by piece, which lets
        // receive_run() stop at the bound instead of having the library collect it all first.
        http->Post("/api/runs", [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& read) {
            receive_run(q, r, read);
        });
        // At most 18 digits always fit a signed 64-bit integer; a longer id matches no route.
        http->Get(R"(/api/runs/(\d{1,18}))", [this](const httplib::Request& q, httplib::Response& r) { get_run(q, r); });
        http->Get("/api/table", [this](const httplib::Request& q, httplib::Response& r) { get_table(q, r); });
        http->Get("/", [this](const httplib::Request& q, httplib::Response& r) { get_front(q, r); });
        http->Get(R"(/runs/(\d{1,18})\.keys)", [this](const httplib::Request& q, httplib::Response& r) { get_keys(q, r); });
        http->Get("/healthz", [this](const httplib::Request&, httplib::Response& r) { get_health(r); });
        if (!options.page_folder.empty()) {
            http->set_mount_point("/play", options.page_folder);
            http->set_file_request_handler([folder = options.page_folder](const httplib::Request& q, httplib::Response& r) {
                send_packed(folder, q, r);
            });
        }
    }
};

ScoreService::ScoreService(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Destroying a std::thread that is still joinable ends the program, so the threads must be joined
// before the State goes.
ScoreService::~ScoreService() { stop(); }

// Everything that can return a failure comes before the first thread starts, so an early return
// never destroys a State with running threads.
Result<std::unique_ptr<ScoreService>> ScoreService::create(const ServiceOptions& options) {
    auto state = std::make_unique<State>(options);
    Result<std::unique_ptr<Storage>> storage = open_storage(options.database);
    if (!storage) return failure(storage.error());
    state->storage = std::move(storage).value();
    // Opened here and not in the threads, so that a connection that cannot be opened fails the
    // start instead of leaving a verifier idle.
    std::vector<std::unique_ptr<Storage>> own;
    for (int i = 0; i < options.verifiers; ++i) {
        Result<std::unique_ptr<Storage>> opened = open_storage(options.database);
        if (!opened) return failure(opened.error());
        own.push_back(std::move(opened).value());
    }

    if (options.tls_cert.empty()) {
        state->http = std::make_unique<httplib::Server>();
    } else {
        state->http = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
        if (!state->http->is_valid()) {
            return failure("cannot use the certificate " + options.tls_cert + " with the key " + options.tls_key);
        }
    }
    httplib::Server& http = *state->http;
    http.set_payload_max_length(options.max_run_bytes);
    http.set_read_timeout(options.timeout_seconds, 0);
    http.set_write_timeout(options.timeout_seconds, 0);
    // One request a connection: a connection waits for its next request without a thread only
    // until its first is served (a proxy in front keeps its clients' connections open).
    http.set_keep_alive_max_count(1);
    state->route();
    // Port 0 lets the system choose a free one. Either way a negative port marks failure for the
    // single check below.
    if (options.port == 0) {
        state->port = http.bind_to_any_port(options.host);
    } else {
        state->port = http.bind_to_port(options.host, options.port) ? options.port : -1;
    }
    if (state->port < 0) {
        return failure("cannot listen on " + options.host + ":" + std::to_string(options.port));
    }
    ConnectionLimits limits;
    limits.backlog = options.listen_backlog;
    limits.per_address = options.connections_per_address;
    limits.request_seconds = options.request_seconds;
    limits.io_seconds = options.timeout_seconds;
    limits.threads = options.http_threads;
    limits.tls = !options.tls_cert.empty();
    limits.max_body = options.max_run_bytes;
    for (const std::string& proxy : options.trusted_proxies) {
        const std::string address = normal_address(proxy);
        if (address.empty()) return failure("--trusted-proxy " + proxy + " is no IPv4 or IPv6 address");
        limits.uncapped.push_back(address);
    }
    // The normalised list replaces the one given, since client_address() compares text. The
    // handlers read it only once requests come in, so setting it after route() is early enough.
    state->options.trusted_proxies = limits.uncapped;
    Result<std::unique_ptr<ConnectionFront>> front = ConnectionFront::create(http, limits);
    if (!front) return failure(front.error());
    state->front = std::move(front).value();
    Result<std::unique_ptr<Storage>> keeper_storage = open_storage(options.database);
    if (!keeper_storage) return failure(keeper_storage.error());
    const std::string worker = options.worker_name.empty() ? default_worker_name() : options.worker_name;
    // Moving the unique_ptr into the service below does not move the State itself, so this pointer
    // stays valid until stop() has joined the threads.
    State* raw = state.get();
    state->keeper = std::thread([raw, storage = std::move(keeper_storage).value()]() mutable {
        raw->keep_refused_bodies_bounded(std::move(storage));
    });
    for (int i = 0; i < options.verifiers; ++i) {
        // Each closure takes over its own connection, numbered as in "host:123/0". It must be
        // mutable, because the connection is moved on out of it into verify_loop().
        state->verifiers.emplace_back([raw, storage = std::move(own[static_cast<std::size_t>(i)]),
                                       name = worker + "/" + std::to_string(i)]() mutable {
            raw->verify_loop(std::move(storage), name);
        });
    }
    return std::unique_ptr<ScoreService>(new ScoreService(std::move(state)));
}

// The port really bound, which is how a caller that asked for port 0 learns the one chosen.
int ScoreService::port() const { return state_->port; }

void ScoreService::serve() { state_->front->serve(); }

void ScoreService::stop() {
    if (!state_) return;
    // One caller joins the verifiers; another waits until they are joined.
    const std::lock_guard guard(state_->stop_lock);
    // Set before any notice goes out: a thread woken earlier would find the flag still down and go
    // back to waiting.
    state_->stopping.store(true);
    state_->front->stop();
    state_->wake.notify_all();
    {
        // Taken once stopping is set: the keeper is then either waiting (and notified) or
        // yet to look (and sees it); it waits minutes, so a lost notice would hold stop.
        const std::lock_guard wake_guard(state_->wake_lock);
    }
    state_->keeper_wake.notify_all();
    for (std::thread& verifier : state_->verifiers) {
        // Joined threads are no longer joinable, so a second call, such as the destructor's after
        // an explicit stop, passes through without harm.
        if (verifier.joinable()) verifier.join();
    }
    if (state_->keeper.joinable()) state_->keeper.join();
}

// Works character by character, so an ampersand it writes itself is not escaped again. Apply it
// once only: A&B becomes A&amp;B, and a second pass would make that A&amp;amp;B. Both kinds of
// quote are covered, so the result also fits inside a quoted attribute.
std::string escape_html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}
