// SPDX-License-Identifier: MIT
#include "platform/files.h"
#include "platform/input.h"
#include "shell/score_sender.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#ifdef TUVAK_SCORE_SENDING
#include <httplib.h>
#endif

namespace {

namespace fs = std::filesystem;

struct Sender {
    std::string url;
    fs::path folder;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> runs;  // new runs, kept in the folder by the thread before sending
    std::deque<fs::path> due;
    bool stopping = false;
    std::thread thread;
    // Once the service could not be reached, later runs only wait: the program's end never
    // waits out one connection timeout per run.
    bool unreachable = false;
};
Sender sender;

void say(const std::string& line) { std::fprintf(stderr, "tuvak: %s\n", line.c_str()); }

// A name from the run's bytes, so the same run waits once.
std::string waiting_name(const std::string& run) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : run) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "run-%016llx.keys", static_cast<unsigned long long>(hash));
    return name;
}

#ifdef TUVAK_SCORE_SENDING

struct Address {
    std::string scheme_host_port;
    std::string path;  // the service's prefix, without a trailing '/'
};

Address split_url(const std::string& url) {
    const std::size_t host_start = url.find("://") + 3;
    const std::size_t slash = url.find('/', host_start);
    if (slash == std::string::npos) return {url, ""};
    std::string path = url.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return {url.substr(0, slash), path};
}

// One try: true when the run need not wait any longer (taken, or refused for good).
bool post_run(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string run{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return false;
    const Address address = split_url(sender.url);
    httplib::Client client(address.scheme_host_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    client.enable_server_certificate_verification(true);
    const httplib::Result answer = client.Post(address.path + "/api/runs", run, "text/plain");
    if (!answer) {
        const httplib::Error error = answer.error();
        const std::string why = error == httplib::Error::SSLServerVerification
                                    ? "its certificate is not trusted"
                                    : httplib::to_string(error);
        say("the run waits in " + file.string() + ": " + sender.url + " cannot be reached (" + why + ")");
        sender.unreachable = true;
        return false;
    }
    const int status = answer->status;
    if (status == 202 || status == 200) {
        std::string answer_body = answer->body;
        while (!answer_body.empty() && answer_body.back() == '\n') answer_body.pop_back();
        say("the run was sent to " + sender.url + ": " + answer_body);
        return true;
    }
    // Busy or rate-limited: it is tried again at the next start.
    if (status == 429 || status >= 500) {
        say("the run waits in " + file.string() + ": " + sender.url + " answered " + std::to_string(status));
        return false;
    }
    say(sender.url + " refused the run with " + std::to_string(status) + ": " + answer->body);
    return true;
}

#endif

// Written whole before it is sent: a run the service never got is there at the next start.
bool keep_waiting(const std::string& run, fs::path& file) {
    file = sender.folder / waiting_name(run);
    const fs::path part = fs::path(file).concat(".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << run;
        out.flush();
        if (!out) {
            say("cannot keep the run in " + part.string() + "; it is not sent");
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    if (!ec) return true;
    say("cannot keep the run as " + file.string() + ": " + ec.message());
    return false;
}

void send_loop() {
    for (;;) {
        fs::path file;
        {
            std::unique_lock guard(sender.lock);
            sender.wake.wait(guard, [] { return sender.stopping || !sender.due.empty() || !sender.runs.empty(); });
            if (!sender.runs.empty()) {
                std::string run = std::move(sender.runs.front());
                sender.runs.pop_front();
                guard.unlock();
                if (!keep_waiting(run, file)) continue;
            } else if (!sender.due.empty()) {
                file = sender.due.front();
                sender.due.pop_front();
            } else {
                return;
            }
        }
#ifdef TUVAK_SCORE_SENDING
        std::error_code ec;
        if (sender.unreachable) {
            say("the run waits in " + file.string() + " for the next start");
        } else if (post_run(file)) {
            fs::remove(file, ec);
        }
#endif
    }
}

}  // namespace

Result<std::string> choose_score_service(const std::string& url_option, const std::string& save_folder) {
    std::string url = url_option;
    if (url.empty()) {
        std::ifstream in(fs::path(save_folder) / score_service_file);
        std::getline(in, url);
        while (!url.empty() && (url.back() == '\r' || url.back() == ' ')) url.pop_back();
        if (url.empty()) return url;
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        return failure("the score service " + url + " is not an http:// or https:// address");
    }
#ifndef TUVAK_SCORE_SENDING
    return failure("this build of the game cannot send runs to a score service");
#else
    return url;
#endif
}

Result<void> start_score_sender(const std::string& url, const std::string& save_folder) {
    sender.url = url;
    sender.folder = fs::path(save_folder) / waiting_runs_folder;
    std::error_code ec;
    fs::create_directories(sender.folder, ec);
    if (ec) return failure("cannot make the folder " + sender.folder.string() + " for runs to send: " + ec.message());
    std::vector<fs::path> waiting;
    for (fs::directory_iterator it(sender.folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".keys") waiting.push_back(it->path());
    }
    std::sort(waiting.begin(), waiting.end());
    sender.due.assign(waiting.begin(), waiting.end());
    sender.stopping = false;
    sender.thread = std::thread(send_loop);
    return {};
}

void send_run(std::string run) {
    if (!sender.thread.joinable()) return;
    const std::lock_guard guard(sender.lock);
    sender.runs.push_back(std::move(run));
    sender.wake.notify_one();
}

void stop_score_sender() {
    if (!sender.thread.joinable()) return;
    {
        const std::lock_guard guard(sender.lock);
        sender.stopping = true;
    }
    sender.wake.notify_one();
    sender.thread.join();
}
