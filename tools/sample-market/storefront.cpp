#include "sample-market/storefront.h"

// The sockets of the listeners: their options, and the connection that a
// closed listener cuts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace zelvo::sample {
namespace {

// Only SO_REUSEADDR (httplib's default adds SO_REUSEPORT, which would let a
// second program share the port): enough to bind the port again after an
// outage while connections of the first period linger (open or in TIME_WAIT).
void ListeningSocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Ends the connection that carried `request` without an answer. httplib does
// not hand out its sockets, so the socket is found by its two ports among the
// process's descriptors; shutdown(), not close(), as httplib still owns it.
void CutConnection(const httplib::Request& request) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        const int fd = std::atoi(it->path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t local_size = sizeof(local);
        socklen_t peer_size = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != request.local_port ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
            ntohs(peer.sin_port) != request.remote_port) {
            continue;
        }
        shutdown(fd, SHUT_RDWR);
        return;
    }
}

}  // namespace

// One listening server and its accept thread.
class Listener {
public:
    explicit Listener(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        server_->set_socket_options(ListeningSocketOptions);
    }
    ~Listener() {
        Close();
        Join();
    }

    int Bind(int port) {
        server_->set_keep_alive_max_count(1000);
        server_->set_tcp_nodelay(true);  // small answers (pictures) go out at once
        if (port == 0) return server_->bind_to_any_port("127.0.0.1");
        return server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Serves every request with `handler` until closed.
    void Start(const httplib::Server::Handler& handler) {
        server_->Get(".*",
                     [this, handler](const httplib::Request& request, httplib::Response& response) {
                         // A stopped httplib server still serves its keep-alive connections.
                         if (closed_) {
                             CutConnection(request);
                             return;
                         }
                         handler(request, response);
                     });
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    // Closes the listening socket, so that new connections are refused at
    // once, and cuts any request that still comes in on an open connection.
    // Does not wait for the connections' threads (an idle one waits out its
    // keep-alive time-out).
    void Close() {
        if (!thread_.joinable() || closed_) return;
        closed_ = true;
        // stop() does nothing before the accept loop runs: wait for it (bounded).
        for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_->stop();
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> closed_{false};
};

Storefront::Storefront(const ThrowawayCertificate& certificate, bool http)
    : certificate_(certificate), http_(http) {}

Storefront::~Storefront() {
    Shutdown();
}

bool Storefront::Bind(int secure_port, int plain_port) {
    auto secure = std::make_unique<Listener>(MakeServer(true));
    secure_port_ = secure->Bind(secure_port);
    current_.push_back(std::move(secure));
    if (http_) {
        auto plain = std::make_unique<Listener>(MakeServer(false));
        plain_port_ = plain->Bind(plain_port);
        current_.push_back(std::move(plain));
    }
    return secure_port_ > 0 && (!http_ || plain_port_ > 0);
}

void Storefront::Start(httplib::Server::Handler handler) {
    handler_ = std::move(handler);
    for (const auto& listener : current_) listener->Start(handler_);
}

void Storefront::TakeDown() {
    for (auto& listener : current_) {
        listener->Close();
        retired_.push_back(std::move(listener));
    }
    current_.clear();
}

bool Storefront::Reopen(const std::function<bool()>& pause) {
    std::vector<std::unique_ptr<Listener>> fresh;
    for (const bool secure : {true, false}) {
        if (!secure && !http_) break;
        const int port = secure ? secure_port_ : plain_port_;
        auto listener = std::make_unique<Listener>(MakeServer(secure));
        while (listener->Bind(port) != port) {
            if (!pause()) return false;
        }
        fresh.push_back(std::move(listener));
    }
    current_ = std::move(fresh);
    Start(handler_);
    return true;
}

void Storefront::Shutdown() {
    for (auto* group : {&current_, &retired_}) {
        for (const auto& listener : *group) listener->Close();
    }
    for (auto* group : {&current_, &retired_}) {
        for (const auto& listener : *group) listener->Join();
    }
}

std::unique_ptr<httplib::Server> Storefront::MakeServer(bool secure) const {
    if (!secure) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(certificate_.certificate.get(),
                                                certificate_.key.get());
}

}  // namespace zelvo::sample
