// A scripted HTTP/1.1 server on 127.0.0.1 for the network tests, on raw sockets
// (the same on every system: support/loopback_socket.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_socket.h"

namespace zelvo::test {

// One request as it arrived.
struct RecordedRequest {
    // The exact bytes from the request line up to and including the blank line.
    std::string raw;
    std::string method;
    std::string target;
    // Counted from 0 across all connections, in arrival order.
    int index = 0;
    // Counted from 0 in accept order.
    int connection = 0;
};

// How the server answers one request.
struct Reply {
    enum class Mode {
        kFull,    // the whole response; the connection stays open unless close_after
        kBroken,  // headers and the first `sent_bytes` of the body, then the connection closes
        kStall,   // headers and the first `sent_bytes` of the body, then nothing more
        // A body that never ends: no Content-Length, `sent_bytes` bytes every
        // `pause`, until the client hangs up or the server stops.
        kEndless,
    };

    int status = 200;
    std::string reason = "OK";
    // Sent after the Content-Length line, which always announces the whole body.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Mode mode = Mode::kFull;
    size_t sent_bytes = 0;
    std::chrono::milliseconds pause{0};
    bool close_after = false;

    static Reply Ok(std::string body);
    static Reply Status(int status, std::string reason, std::string body);
    static Reply Redirect(int status, std::string location);
    static Reply Broken(std::string body, size_t sent_bytes);
    static Reply Stall(std::string body, size_t sent_bytes);
    // An endless body: fast (large chunks, no pause) or trickling (a byte at a time).
    static Reply Endless(size_t chunk_bytes, std::chrono::milliseconds pause);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// Listens on an ephemeral port of 127.0.0.1 from construction until Stop() or destruction.
// Every connection has its own thread and may carry any number of requests (keep-alive).
// The handler runs on those threads, so it must be safe to call concurrently.
class RawHttpServer {
public:
    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // Closes every socket and joins every thread; a stalled reply ends at once. Idempotent.
    void Stop();

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `target`.
    std::string Url(std::string_view target) const;

    std::vector<RecordedRequest> Requests() const;
    int RequestCount() const;
    int ConnectionCount() const;
    // Stalled replies that ended because the client closed the connection (rather than
    // the stall limit or Stop() ending them).
    int StallsEndedByClient() const;
    // Waits until `count` stalled replies have ended by the client's hang-up.
    bool WaitForStallsEndedByClient(int count, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` requests have arrived; false when `timeout` passes first.
    bool WaitForRequests(int count, std::chrono::milliseconds timeout) const;

    // How long a stalled reply waits before it gives up and closes the connection.
    static constexpr std::chrono::seconds kStallLimit{20};

private:
    void AcceptLoop();
    void Serve(loopback::Socket fd, int connection);
    bool ReadRequest(loopback::Socket fd, std::string& buffer, std::string& head);
    bool SendAll(loopback::Socket fd, std::string_view bytes);
    void SendEndlessly(loopback::Socket fd, const Reply& reply);
    // True when the client hung up.
    bool StallUntilStopOrHangUp(loopback::Socket fd);

    Handler handler_;
    loopback::Socket listen_fd_ = loopback::kNoSocket;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> workers_;
    std::vector<loopback::Socket> open_fds_;
    int connections_ = 0;
    int stalls_ended_by_client_ = 0;
};

// A port of 127.0.0.1 on which every connection is refused for as long as this object lives:
// the socket is bound, so no one else gets the port, but never listens.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t port() const { return port_; }
    std::string Url(std::string_view target) const;

private:
    loopback::Socket fd_ = loopback::kNoSocket;
    uint16_t port_ = 0;
};

}  // namespace zelvo::test
