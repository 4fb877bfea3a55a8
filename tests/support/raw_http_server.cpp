/*
 * Runs a scripted HTTP/1.1 server on loopback: one acceptor thread takes connections and starts a
 * worker per connection, and each worker reads request heads, records them, asks the handler for a
 * Reply and writes it in the chosen mode. requests_, workers_, open_fds_ and the counters are
 * shared under mutex_, with arrived_ waking the waiting calls; every socket wait lasts at most
 * kPollMillis before stopping_ is read again.
 */
#include "support/raw_http_server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace zelvo::test {
namespace {

using loopback::Event;
using loopback::Socket;

// Every blocking step waits at most this long before it looks at the stop flag again.
constexpr int kPollMillis = 20;
// A request head larger than this is not one that the tests send.
constexpr size_t kMaxHead = 64 * 1024;

std::string LoopbackUrl(uint16_t port, std::string_view target) {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(target);
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of a Content-Length header in a request head, 0 when there is none.
size_t RequestBodyLength(const std::string& head) {
    const std::string lower = Lower(head);
    // Lowercasing makes the header name match in any case, and the leading CR LF matches it only
    // at the start of a line.
    const size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of the searched text; strtoul skips the spaces after the colon, so
    // "Content-Length: 12" gives 12, and no digits give 0.
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

Reply Reply::Ok(std::string body) {
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::Status(int status, std::string reason, std::string body) {
    Reply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.body = std::move(body);
    return reply;
}

Reply Reply::Redirect(int status, std::string location) {
    Reply reply;
    reply.status = status;
    reply.reason = "Found";
    reply.headers.emplace_back("Location", std::move(location));
    reply.body = "moved";
    return reply;
}

Reply Reply::Broken(std::string body, size_t sent_bytes) {
    Reply reply;
    reply.body = std::move(body);
    reply.mode = Mode::kBroken;
    reply.sent_bytes = sent_bytes;
    return reply;
}

Reply Reply::Stall(std::string body, size_t sent_bytes) {
    Reply reply = Broken(std::move(body), sent_bytes);
    reply.mode = Mode::kStall;
    return reply;
}

// sent_bytes is reused as the chunk size; the body stays empty.
Reply Reply::Endless(size_t chunk_bytes, std::chrono::milliseconds pause) {
    Reply reply;
    reply.mode = Mode::kEndless;
    reply.sent_bytes = chunk_bytes;
    reply.pause = pause;
    return reply;
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = loopback::BindLoopback(port_);
    // The socket is closed before throwing, because no destructor runs for a constructor that
    // throws.
    if (!loopback::Listen(listen_fd_, 64)) {
        loopback::Close(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    // The acceptor starts only after the socket listens, and it is the only thread that adds
    // workers.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    Stop();
}

void RawHttpServer::Stop() {
    // Joining the acceptor first means no worker or socket is added later; open sockets are shut
    // down under the lock so their waits end, and workers are joined outside it because each takes
    // mutex_ as it finishes.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listen_fd_ != loopback::kNoSocket) {
        loopback::Close(listen_fd_);
        listen_fd_ = loopback::kNoSocket;
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A worker takes its socket off the list before closing it, so none of these is stale.
        for (const Socket fd : open_fds_) loopback::Shutdown(fd);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) worker.join();
}

std::string RawHttpServer::Url(std::string_view target) const {
    return LoopbackUrl(port_, target);
}

std::vector<RecordedRequest> RawHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int RawHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_.size());
}

int RawHttpServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int RawHttpServer::StallsEndedByClient() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalls_ended_by_client_;
}

bool RawHttpServer::WaitForStallsEndedByClient(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return stalls_ended_by_client_ >= count; });
}

bool RawHttpServer::WaitForRequests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout,
                             [&] { return static_cast<int>(requests_.size()) >= count; });
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        if (!loopback::WaitFor(listen_fd_, Event::kReadable, kPollMillis)) continue;
        const Socket fd = loopback::Accept(listen_fd_);
        if (fd == loopback::kNoSocket) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again under the lock, so a connection accepted as Stop begins is closed instead
        // of served.
        if (stopping_) {
            loopback::Close(fd);
            break;
        }
        open_fds_.push_back(fd);
        const int connection = connections_++;
        workers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

void RawHttpServer::Serve(Socket fd, int connection) {
    std::string buffer;
    std::string head;
    while (!stopping_ && ReadRequest(fd, buffer, head)) {
        RecordedRequest request;
        request.raw = head;
        const size_t line_end = head.find("\r\n");
        const std::string line = head.substr(0, line_end);
        const size_t first_space = line.find(' ');
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving method "GET" and target "/a";
        // with no space both stay empty.
        const size_t second_space = line.find(' ', first_space + 1);
        if (first_space != std::string::npos) {
            request.method = line.substr(0, first_space);
            request.target = line.substr(first_space + 1, second_space - first_space - 1);
        }
        request.connection = connection;
        {
            // The request is recorded before the handler runs, so WaitForRequests sees it even
            // while the reply is pending.
            std::lock_guard<std::mutex> lock(mutex_);
            request.index = static_cast<int>(requests_.size());
            requests_.push_back(request);
        }
        arrived_.notify_all();

        // The handler runs without the lock, so several connections may call it at once.
        const Reply reply = handler_(request);
        std::string bytes =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        if (reply.mode == Reply::Mode::kEndless) {
            bytes += "Connection: close\r\n";
        } else {
            // Broken and stalled replies announce the whole body too, so a 10-byte body with
            // sent_bytes 4 promises 10 and sends 4.
            bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : reply.headers) bytes += name + ": " + value + "\r\n";
        if (reply.close_after) bytes += "Connection: close\r\n";
        bytes += "\r\n";
        if (reply.mode == Reply::Mode::kFull) {
            bytes += reply.body;
        } else if (reply.mode == Reply::Mode::kEndless) {
            if (SendAll(fd, bytes)) SendEndlessly(fd, reply);
            // An endless body ends the connection, whether it stopped by the client's hang-up or
            // by Stop.
            break;
        } else {
            bytes.append(reply.body, 0, std::min(reply.sent_bytes, reply.body.size()));
        }
        if (!SendAll(fd, bytes)) break;
        if (reply.mode == Reply::Mode::kStall && StallUntilStopOrHangUp(fd)) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++stalls_ended_by_client_;
            arrived_.notify_all();
        }
        // Only a full reply without close_after keeps the connection for another request.
        if (reply.mode != Reply::Mode::kFull || reply.close_after) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken off the list before closing, so Stop never shuts down a number the system has
        // reused; every fd served was listed by AcceptLoop.
        open_fds_.erase(std::find(open_fds_.begin(), open_fds_.end(), fd));
    }
    loopback::Close(fd);
}

void RawHttpServer::SendEndlessly(Socket fd, const Reply& reply) {
    // At least one byte per chunk, so a chunk size of 0 still sends.
    const std::string chunk(std::max<size_t>(reply.sent_bytes, 1), 'x');
    while (!stopping_ && SendAll(fd, chunk)) {
        if (reply.pause.count() > 0) std::this_thread::sleep_for(reply.pause);
    }
}

bool RawHttpServer::ReadRequest(Socket fd, std::string& buffer, std::string& head) {
    size_t body_left = 0;
    bool have_head = false;
    char chunk[16 * 1024];
    while (!stopping_) {
        // buffer persists across calls, so bytes of a pipelined next request already read are kept
        // for it.
        if (!have_head) {
            const size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                head = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);
                body_left = RequestBodyLength(head);
                have_head = true;
            } else if (buffer.size() > kMaxHead) {
                return false;
            }
        }
        if (have_head) {
            // A request body is read and dropped; the tests only look at the head.
            const size_t drop = std::min(body_left, buffer.size());
            buffer.erase(0, drop);
            body_left -= drop;
            if (body_left == 0) return true;
        }
        if (!loopback::WaitFor(fd, Event::kReadable, kPollMillis)) continue;
        const long got = loopback::Receive(fd, chunk, sizeof chunk);
        // kTryAgain and an empty wait loop back to the stop check; 0 (peer closed) or a failure
        // ends the connection.
        if (got == loopback::kTryAgain) continue;
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
    return false;
}

bool RawHttpServer::SendAll(Socket fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Checked each round, so a slow or full peer cannot hold a worker past Stop.
        if (stopping_) return false;
        const long sent = loopback::Send(fd, bytes.data(), bytes.size());
        if (sent == loopback::kTryAgain) {
            // A full send buffer waits up to kPollMillis for room, then retries.
            loopback::WaitFor(fd, Event::kWritable, kPollMillis);
            continue;
        }
        if (sent < 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool RawHttpServer::StallUntilStopOrHangUp(Socket fd) {
    const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
    char chunk[4096];
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
        if (!loopback::WaitFor(fd, Event::kReadable, kPollMillis)) continue;
        // The client hung up (or broke the connection): nothing is left to stall.
        const long got = loopback::Receive(fd, chunk, sizeof chunk);
        // Data the client sends is discarded; only 0 or kFailed ends the stall as a hang-up.
        if (got == 0 || got == loopback::kFailed) return true;
    }
    return false;
}

RefusingPort::RefusingPort() {
    fd_ = loopback::BindLoopback(port_);
}

RefusingPort::~RefusingPort() {
    loopback::Close(fd_);
}

std::string RefusingPort::Url(std::string_view target) const {
    return LoopbackUrl(port_, target);
}

}  // namespace zelvo::test
