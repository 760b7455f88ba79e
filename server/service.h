// SPDX-License-Identifier: MIT
// The score service: the HTTP API and pages, the verifiers that work through the queue, and
// the limits that keep one client from starving the others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "verifier.h"

struct ServiceOptions {
    std::string database = "sqlite:scores.db";
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (port() says which)
    std::string page_folder;  // the game's page, served below /play/; empty: none
    VerifierOptions verifier;
    int verifiers = 1;                   // verifier threads in this process
    std::int64_t queue_limit = 1000;     // runs waiting before a POST is answered 503
    std::size_t max_run_bytes = 256 * 1024;
    double posts_per_minute = 30;        // per address, after a burst of post_burst
    double post_burst = 10;
    int lease_seconds = 300;             // a run a verifier holds longer is another's
    int timeout_seconds = 5;             // one read or write
    int request_seconds = 10;            // from a connection's start to its request's last byte
    int connections_per_address = 32;    // open at once from one client address
    int listen_backlog = 1024;
    int http_threads = 64;               // requests served at once
    std::vector<std::string> trusted_proxies;  // their X-Forwarded-For names the client
    int refused_keep_days = 7;           // a refused run's body is kept this long,
    std::int64_t refused_keep_bytes = std::int64_t{64} << 20;  // and the newest ones up to this size
    int retry_seconds = 10;              // a run the server failed at waits this long, doubled each time,
    int retry_max_seconds = 600;         // up to this
    std::string worker_name;             // names this process's verifiers; empty: host and pid
    std::string tls_cert;                // PEM files: HTTPS instead of HTTP when both are named
    std::string tls_key;
};

class ScoreService {
public:
    ~ScoreService();
    // Opens the database, binds the port and starts the verifiers; serves after start.
    static Result<std::unique_ptr<ScoreService>> create(const ServiceOptions& options);
    int port() const;
    // Serves until stop; returns at once when listening failed.
    void serve();
    // Stops accepting, lets each verifier finish its run, and makes serve return.
    void stop();

    struct State;

private:
    explicit ScoreService(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A text as it may stand in HTML, in an element or a quoted attribute.
std::string escape_html(const std::string& text);
