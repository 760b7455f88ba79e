// SPDX-License-Identifier: MIT
#include "connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;
using ServeSocket = bool (httplib::Server::*)(socket_t);

// The library serves one accepted socket through a private virtual member (the TLS server has
// its own). The language lets an explicit instantiation name a private member, which is how its
// address gets here; calling it dispatches to the TLS server's like the library's own loop does.
ServeSocket serve_socket_member();
template <ServeSocket member>
struct ExposeServeSocket {
    friend ServeSocket serve_socket_member() { return member; }
};
template struct ExposeServeSocket<&httplib::Server::process_and_close_socket>;

// The bound socket is a protected member.
struct BoundSocket : httplib::Server {
    static socket_t of(httplib::Server& http) { return (http.*&BoundSocket::svr_sock_).load(); }
};

constexpr std::size_t max_head_bytes = 16 * 1024;
// A body this far in is served even unfinished: the kernel holds no more for peeking without
// a larger receive buffer than it allows by default.
constexpr std::size_t early_body_bytes = 64 * 1024;

struct Connection {
    int fd = -1;     // the library closes it when the request is served
    int watch = -1;  // a duplicate: a late shutdown never hits a reused descriptor number
    std::string address;
    Clock::time_point deadline;
    std::atomic<bool> read{false};
    bool shut = false;
};

thread_local Connection* current_connection = nullptr;

bool is_same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of the head's field, or nullopt.
std::optional<std::string_view> field_of(std::string_view head, std::string_view name) {
    for (std::size_t at = 0; at < head.size();) {
        const std::size_t end = std::min(head.find('\n', at), head.size());
        const std::string_view line = head.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_same_word(line.substr(0, colon), name)) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        return value;
    }
    return std::nullopt;
}

// True when the chunked body has its last chunk and the empty line after it, or when its
// framing is broken (the library answers that).
bool is_whole_chunked(std::string_view body) {
    for (std::size_t at = 0;;) {
        const std::size_t line_end = body.find("\r\n", at);
        if (line_end == std::string_view::npos) return false;
        std::size_t size = 0;
        const char* first = body.data() + at;
        const auto [last, error] = std::from_chars(first, body.data() + line_end, size, 16);
        if (error != std::errc{} || last == first) return true;
        if (size == 0) {
            const std::string_view trailer = body.substr(line_end + 2);
            return trailer.starts_with("\r\n") || trailer.find("\r\n\r\n") != std::string_view::npos;
        }
        if (size > body.size()) return false;
        at = line_end + 2 + size + 2;
        if (at > body.size()) return false;
    }
}

// True when what came of the request is enough to serve it: its head, and its body whole,
// or so far in, or so long, that a thread may as well read the rest (or refuse it).
bool is_ready(std::string_view seen, std::size_t max_body) {
    std::size_t head_end = seen.find("\r\n\r\n");
    if (head_end != std::string_view::npos) {
        head_end += 4;
    } else if ((head_end = seen.find("\n\n")) != std::string_view::npos) {
        head_end += 2;
    } else {
        return false;
    }
    const std::string_view head = seen.substr(0, head_end);
    const std::string_view body = seen.substr(head_end);
    // A client that asks to be told to go on sends its body only once it is told.
    if (body.size() >= early_body_bytes || field_of(head, "Expect")) return true;
    if (const auto coding = field_of(head, "Transfer-Encoding")) {
        return coding->find("chunked") == std::string_view::npos || is_whole_chunked(body);
    }
    const auto length_text = field_of(head, "Content-Length");
    if (!length_text) return true;
    std::size_t length = 0;
    const auto [last, error] = std::from_chars(length_text->data(), length_text->data() + length_text->size(), length);
    return error != std::errc{} || length > max_body || body.size() >= length;
}

std::string peer_address(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

struct ConnectionFront::State {
    httplib::Server& http;
    ConnectionLimits limits;
    ServeSocket serve_socket = serve_socket_member();
    int listener = -1;
    int events = -1;
    std::atomic<bool> stopping{false};
    std::map<int, std::shared_ptr<Connection>> waiting;  // by descriptor; the accepting thread's alone
    std::mutex lock;                                      // guards what follows
    std::map<std::string, int> open_by_address;
    int open_total = 0;
    std::vector<std::shared_ptr<Connection>> served;
    std::unique_ptr<httplib::ThreadPool> pool;
    char head[max_head_bytes + early_body_bytes];

    State(httplib::Server& server, const ConnectionLimits& chosen) : http(server), limits(chosen) {}

    bool is_uncapped(const std::string& address) const {
        return std::find(limits.uncapped.begin(), limits.uncapped.end(), address) != limits.uncapped.end();
    }

    void accept_waiting() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;  // none left, or out of descriptors: the backlog holds them
            auto connection = std::make_shared<Connection>();
            connection->fd = fd;
            connection->address = peer_address(peer);
            connection->deadline = Clock::now() + std::chrono::seconds(limits.request_seconds);
            {
                const std::lock_guard guard(lock);
                int& from_address = open_by_address[connection->address];
                if (open_total >= limits.total ||
                    (from_address >= limits.per_address && !is_uncapped(connection->address))) {
                    if (from_address == 0) open_by_address.erase(connection->address);
                    turn_away(fd);
                    continue;
                }
                ++from_address;
                ++open_total;
            }
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            watch.data.fd = fd;
            epoll_ctl(events, EPOLL_CTL_ADD, fd, &watch);
            waiting[fd] = std::move(connection);
        }
    }

    // A connection past a cap is told to come back, unless its request is still on the way.
    void turn_away(int fd) {
        constexpr std::string_view busy = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
                                          "Content-Length: 0\r\n\r\n";
        (void)send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (recv(fd, head, sizeof head, MSG_DONTWAIT) > 0) {
        }
        close(fd);
    }

    void release(const Connection& connection) {
        const std::lock_guard guard(lock);
        --open_total;
        if (--open_by_address[connection.address] <= 0) open_by_address.erase(connection.address);
    }

    // Ends a waiting connection: late ones are told so. What it sent is read first (at most
    // what was peeked), so the close is an orderly one and not a reset that loses the answer.
    void drop_waiting(int fd, bool is_late = false) {
        const auto found = waiting.find(fd);
        if (found == waiting.end()) return;
        epoll_ctl(events, EPOLL_CTL_DEL, fd, nullptr);
        if (is_late) {
            constexpr std::string_view late = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
            (void)send(fd, late.data(), late.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        while (recv(fd, head, sizeof head, MSG_DONTWAIT) > 0) {
        }
        close(fd);
        release(*found->second);
        waiting.erase(found);
    }

    // New bytes on a waiting connection: served once its request is in (peeked, not read, so
    // the library reads the request itself).
    void look_at(int fd) {
        const ssize_t got = recv(fd, head, limits.tls ? 1 : sizeof head, MSG_PEEK);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop_waiting(fd);
            return;
        }
        if (got < 0) return;
        const std::string_view seen(head, static_cast<std::size_t>(got));
        if (limits.tls || is_ready(seen, limits.max_body)) {
            serve_waiting(fd);
        } else if (seen.size() >= max_head_bytes && seen.find("\n\n") == std::string_view::npos &&
                   seen.find("\r\n\r\n") == std::string_view::npos) {
            drop_waiting(fd);
        }
    }

    void serve_waiting(int fd) {
        const auto found = waiting.find(fd);
        std::shared_ptr<Connection> connection = found->second;
        waiting.erase(found);
        epoll_ctl(events, EPOLL_CTL_DEL, fd, nullptr);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const timeval timeout{limits.io_seconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connection->watch = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        {
            const std::lock_guard guard(lock);
            served.push_back(connection);
        }
        pool->enqueue([this, connection] {
            current_connection = connection.get();
            (http.*serve_socket)(connection->fd);
            current_connection = nullptr;
            {
                const std::lock_guard guard(lock);
                served.erase(std::find(served.begin(), served.end(), connection));
            }
            close(connection->watch);
            release(*connection);
        });
    }

    // A request still unread at its deadline ends: waiting, its connection closes; served, its
    // socket is shut so the library's read fails at once.
    void end_late_requests() {
        const Clock::time_point now = Clock::now();
        std::vector<int> late;
        for (const auto& [fd, connection] : waiting) {
            if (connection->deadline < now) late.push_back(fd);
        }
        for (const int fd : late) drop_waiting(fd, true);
        const std::lock_guard guard(lock);
        for (const std::shared_ptr<Connection>& connection : served) {
            if (!connection->shut && !connection->read.load() && connection->deadline < now) {
                shutdown(connection->watch, SHUT_RDWR);
                connection->shut = true;
            }
        }
    }
};

Result<std::unique_ptr<ConnectionFront>> ConnectionFront::create(httplib::Server& http, const ConnectionLimits& limits) {
    auto state = std::make_unique<State>(http, limits);
    // Each connection takes a descriptor, and a served one two; the rest are the database's and the replays'.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        state->limits.total = std::min<int>(limits.total, std::max<int>(16, static_cast<int>(files.rlim_cur / 2) - 64));
    }
    state->listener = BoundSocket::of(http);
    if (state->listener < 0) return failure("the server is bound to no port");
    // A burst of connections waits in the backlog rather than being refused.
    if (listen(state->listener, limits.backlog) != 0) return failure(std::string("listen: ") + std::strerror(errno));
    fcntl(state->listener, F_SETFL, fcntl(state->listener, F_GETFL) | O_NONBLOCK);
    state->events = epoll_create1(EPOLL_CLOEXEC);
    if (state->events < 0) return failure(std::string("epoll: ") + std::strerror(errno));
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = state->listener;
    epoll_ctl(state->events, EPOLL_CTL_ADD, state->listener, &watch);
    return std::unique_ptr<ConnectionFront>(new ConnectionFront(std::move(state)));
}

ConnectionFront::ConnectionFront(std::unique_ptr<State> state) : state_(std::move(state)) {}

ConnectionFront::~ConnectionFront() {
    stop();
    if (state_->events >= 0) close(state_->events);
    close(state_->listener);
}

void ConnectionFront::serve() {
    State& s = *state_;
    s.pool = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(s.limits.threads));
    epoll_event ready[64];
    while (!s.stopping.load()) {
        const int count = epoll_wait(s.events, ready, 64, 100);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == s.listener) {
                s.accept_waiting();
            } else if (s.waiting.count(fd) != 0) {
                s.look_at(fd);
            }
        }
        s.end_late_requests();
    }
    std::vector<int> left;
    for (const auto& entry : s.waiting) left.push_back(entry.first);
    for (const int fd : left) s.drop_waiting(fd);
    s.pool->shutdown();
}

void ConnectionFront::stop() { state_->stopping.store(true); }

void ConnectionFront::request_read() {
    if (current_connection != nullptr) current_connection->read.store(true);
}

std::string normal_address(const std::string& text) {
    unsigned char bytes[sizeof(in6_addr)];
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return inet_ntop(AF_INET6, bytes, out, sizeof out);
    return {};
}
