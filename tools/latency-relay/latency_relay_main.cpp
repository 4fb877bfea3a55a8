// zelvo-latency-relay: a TCP relay on 127.0.0.1 that plays a distant server.
// Every connection is held for one round trip before it is connected through
// to the target (the TCP handshake of a real network), and every chunk of
// bytes, in either direction, is passed on half a round trip after it was
// read. Bandwidth is not limited. It only moves bytes, so TLS passes through
// untouched. One thread with one poll loop serves every connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Options {
    int rtt_ms = 0;
    int target = 0;
    int port = 0;
    int lifetime = 0;
};

// Bytes held per direction before the relay stops reading from the sender: a
// bound on memory, far above what a round trip carries at loopback speed.
constexpr size_t kMostHeld = 64 * 1024 * 1024;
constexpr size_t kReadSize = 64 * 1024;

// A file descriptor closed with its owner.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Socket() { Reset(); }
    int fd() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Small writes go out at once: Nagle's wait for an acknowledgement would add
// delays of its own on top of the ones played.
void NoDelay(int fd) {
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Bytes read from one side, due to be passed on at `due`; `end` marks the
// sender's shutdown of its write end, passed on the same way.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
    bool end = false;
};

// One direction of a connection: from `from` to `to`, in order, each chunk
// held until it is due.
struct Direction {
    std::deque<Chunk> chunks;
    size_t held = 0;
    bool read_ended = false;   // the sender shut its write end (or read failed)
    bool write_ended = false;  // the receiver's write end was shut in turn

    bool WantsToRead() const { return !read_ended && held < kMostHeld; }
    bool Due(Clock::time_point now) const { return !chunks.empty() && chunks.front().due <= now; }
};

// A client's connection and, once its round trip has passed, the target's.
struct Connection {
    enum class State { kHeld, kConnecting, kOpen, kDone };
    State state = State::kHeld;
    Clock::time_point connect_at;
    Socket client;
    Socket server;
    Direction up;    // client to server
    Direction down;  // server to client
};

class Relay {
public:
    Relay(const Options& options, Socket listener, Socket signals)
        : half_(milliseconds(options.rtt_ms) / 2),
          rtt_(milliseconds(options.rtt_ms)),
          target_(options.target),
          listener_(std::move(listener)),
          signals_(std::move(signals)) {}

    // Serves until a stop signal arrives or `end` passes.
    void Run(std::optional<Clock::time_point> end) {
        while (true) {
            const Clock::time_point now = Clock::now();
            if (end && now >= end) return;
            std::vector<pollfd> fds = {{listener_.fd(), POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
            std::optional<Clock::time_point> wake = end;
            const auto wake_by = [&](Clock::time_point at) {
                if (!wake || at < *wake) wake = at;
            };
            for (Connection& c : connections_) {
                if (c.state == Connection::State::kHeld) {
                    wake_by(c.connect_at);
                    fds.push_back({-1, 0, 0});
                    fds.push_back({-1, 0, 0});
                    continue;
                }
                if (c.state == Connection::State::kConnecting) {
                    fds.push_back({-1, 0, 0});
                    fds.push_back({c.server.fd(), POLLOUT, 0});
                    continue;
                }
                fds.push_back(Watch(c.client.fd(), c.up, c.down, now, wake_by));
                fds.push_back(Watch(c.server.fd(), c.down, c.up, now, wake_by));
            }
            timespec timeout{};
            timespec* timeout_pointer = nullptr;
            if (wake) {
                const auto left = std::max(*wake - now, Clock::duration::zero());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timeout = {static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
                timeout_pointer = &timeout;
            }
            if (ppoll(fds.data(), fds.size(), timeout_pointer, nullptr) < 0 && errno != EINTR) {
                std::perror("zelvo-latency-relay: poll");
                return;
            }
            if (fds[1].revents != 0) return;  // SIGINT or SIGTERM
            // Connections first: the new ones below have no entries in `fds`.
            size_t k = 2;
            for (Connection& c : connections_) {
                Serve(c, fds[k].revents, fds[k + 1].revents);
                k += 2;
            }
            connections_.remove_if(
                [](const Connection& c) { return c.state == Connection::State::kDone; });
            if (fds[0].revents & POLLIN) Accept();
        }
    }

private:
    // The events `fd` is polled for: input while its direction `out` reads on,
    // output while the other direction `in` has bytes due for it. A chunk not
    // yet due sets the wake-up time instead.
    template <typename WakeBy>
    static pollfd Watch(int fd, const Direction& out, const Direction& in, Clock::time_point now,
                        WakeBy wake_by) {
        short events = 0;
        if (out.WantsToRead()) events |= POLLIN;
        if (in.Due(now)) {
            events |= POLLOUT;
        } else if (!in.chunks.empty()) {
            wake_by(in.chunks.front().due);
        }
        // No events: left out, so that a hung-up socket does not wake the loop.
        return {events != 0 ? fd : -1, events, 0};
    }

    void Accept() {
        while (true) {
            const int fd = accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;  // EAGAIN, or a connection gone before it was taken
            NoDelay(fd);
            Connection& c = connections_.emplace_back();
            c.client = Socket(fd);
            c.connect_at = Clock::now() + rtt_;
        }
    }

    void Serve(Connection& c, short client_events, short server_events) {
        const Clock::time_point now = Clock::now();
        switch (c.state) {
            case Connection::State::kHeld:
                if (now >= c.connect_at) Connect(c);
                return;
            case Connection::State::kConnecting: {
                if (server_events == 0) return;
                int error = 0;
                socklen_t size = sizeof(error);
                getsockopt(c.server.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) return Abort(c);
                c.state = Connection::State::kOpen;
                return;
            }
            case Connection::State::kOpen:
                if (!Pass(c.client.fd(), c.up, c.down, client_events, now) ||
                    !Pass(c.server.fd(), c.down, c.up, server_events, now)) {
                    return Abort(c);
                }
                if (c.up.write_ended && c.down.write_ended) c.state = Connection::State::kDone;
                return;
            case Connection::State::kDone:
                return;
        }
    }

    // The target's connection, made once the client's round trip has passed.
    void Connect(Connection& c) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return Abort(c);
        c.server = Socket(fd);
        NoDelay(fd);
        const sockaddr_in address = Loopback(target_);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            c.state = Connection::State::kOpen;
        } else if (errno == EINPROGRESS) {
            c.state = Connection::State::kConnecting;
        } else {
            Abort(c);
        }
    }

    // Reads what `fd` has for direction `out` (its events permitting) and
    // writes the due chunks of direction `in` to it. False when the
    // connection is broken.
    bool Pass(int fd, Direction& out, Direction& in, short events, Clock::time_point now) {
        if ((events & (POLLIN | POLLHUP | POLLERR)) && out.WantsToRead()) {
            Chunk chunk;
            chunk.bytes.resize(kReadSize);
            const ssize_t got = recv(fd, chunk.bytes.data(), chunk.bytes.size(), 0);
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (got >= 0) {
                chunk.due = now + half_;
                chunk.bytes.resize(static_cast<size_t>(got));
                chunk.end = got == 0;
                out.read_ended = chunk.end;
                out.held += chunk.bytes.size();
                out.chunks.push_back(std::move(chunk));
            }
        }
        while (in.Due(Clock::now())) {
            Chunk& chunk = in.chunks.front();
            if (chunk.end) {
                shutdown(fd, SHUT_WR);
                in.write_ended = true;
                in.chunks.pop_front();
                continue;
            }
            const ssize_t sent = send(fd, chunk.bytes.data() + chunk.sent,
                                      chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                return false;
            }
            chunk.sent += static_cast<size_t>(sent);
            if (chunk.sent < chunk.bytes.size()) break;
            in.held -= chunk.bytes.size();
            in.chunks.pop_front();
        }
        return true;
    }

    // Ends both sides at once with a reset, as a broken path would.
    static void Abort(Connection& c) {
        const linger now{1, 0};
        for (Socket* socket : {&c.client, &c.server}) {
            if (socket->fd() >= 0)
                setsockopt(socket->fd(), SOL_SOCKET, SO_LINGER, &now, sizeof(now));
            socket->Reset();
        }
        c.state = Connection::State::kDone;
    }

    const Clock::duration half_;
    const Clock::duration rtt_;
    const int target_;
    Socket listener_;
    Socket signals_;
    std::list<Connection> connections_;  // stable while the loop holds references
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app(
        "zelvo-latency-relay: forwards every TCP connection made to 127.0.0.1:PORT to\n"
        "127.0.0.1:TARGET as if the target were far away: a new connection is held for one\n"
        "round trip before it is connected through, and every byte, either way, is passed on\n"
        "half a round trip after it arrived (bandwidth is not limited). Prints its port as the\n"
        "first line on stdout, then serves until SIGINT or SIGTERM (or --lifetime).\n",
        "zelvo-latency-relay");
    app.add_option("--rtt", options.rtt_ms, "Round trip time to play, in milliseconds")
        ->check(CLI::Range(0, 60000));
    app.add_option("--target", options.target, "Port on 127.0.0.1 to forward to")
        ->required()
        ->check(CLI::Range(1, 65535));
    app.add_option("--port", options.port, "Port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--lifetime", options.lifetime, "Exit after this many seconds (0: never)")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    // The stop signals are read from a descriptor in the poll loop.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    Socket signals(signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC));
    signal(SIGPIPE, SIG_IGN);

    Socket listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int yes = 1;
    setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = Loopback(options.port);
    socklen_t size = sizeof(address);
    if (signals.fd() < 0 || listener.fd() < 0 ||
        bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener.fd(), SOMAXCONN) != 0 ||
        getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::cerr << "zelvo-latency-relay: cannot listen on 127.0.0.1:" << options.port << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::optional<Clock::time_point> end;
    if (options.lifetime > 0) end = Clock::now() + std::chrono::seconds(options.lifetime);
    Relay(options, std::move(listener), std::move(signals)).Run(end);
    return 0;
}
