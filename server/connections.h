// SPDX-License-Identifier: MIT
// The service's connections, accepted here rather than by the HTTP library, which has no cap
// per address, no deadline for a whole request and a listen backlog of 5. A connection waits
// without a thread until its request is in (its head, and a short body whole); then one
// request is served on it.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

struct ConnectionLimits {
    int backlog = 1024;
    int per_address = 32;           // open connections from one address
    int total = 4096;               // open connections in all (kept below the descriptor limit)
    int request_seconds = 10;       // from accepting to the request's last byte read
    int threads = 64;               // requests served at once
    int io_seconds = 5;             // the most one read or write of a served request may wait
    std::size_t max_body = 256 * 1024;  // a longer declared body is refused without waiting for it
    bool tls = false;               // the head is encrypted: waits only for its first bytes
    std::vector<std::string> uncapped;  // the trusted proxies: every client comes through them
};

class ConnectionFront {
public:
    // Serves http's routes on its bound socket (bind_to_port has been called).
    static Result<std::unique_ptr<ConnectionFront>> create(httplib::Server& http, const ConnectionLimits& limits);
    ~ConnectionFront();
    // Accepts until stop.
    void serve();
    // Stops accepting and waits for the requests being served.
    void stop();
    // Called from a handler: the request the calling thread serves is read to its end, so its
    // deadline no longer applies (the answer's writes have a timeout of their own).
    static void request_read();

    struct State;

private:
    explicit ConnectionFront(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// An address as text (IPv4 or IPv6), or empty when it is none.
std::string normal_address(const std::string& text);
