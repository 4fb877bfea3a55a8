// The marketplace's HTTP listeners (cpp-httplib): the secure one and, with
// --http, the plain one, each with its accept thread, on 127.0.0.1.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <vector>

#include "sample-market/throwaway_certificate.h"

namespace zelvo::sample {

class Listener;

// The listeners of the marketplace: the secure one and, with --http, the plain
// one. An outage closes them; a stopped httplib server cannot be restarted
// reliably, so the next period has new server objects on the same ports.
// Not thread-safe: one thread at a time opens, takes down or shuts down.
class Storefront {
public:
    // `certificate` must outlive the storefront.
    Storefront(const ThrowawayCertificate& certificate, bool http);
    ~Storefront();
    Storefront(const Storefront&) = delete;
    Storefront& operator=(const Storefront&) = delete;

    // Binds the secure listener and, with --http, the plain one (port 0: any
    // free port); false when one cannot be bound.
    bool Bind(int secure_port, int plain_port);
    int secure_port() const { return secure_port_; }
    int plain_port() const { return plain_port_; }

    // Serves every request with `handler` on the bound listeners.
    void Start(httplib::Server::Handler handler);

    // Closes every listener without waiting for its threads (Shutdown joins them).
    void TakeDown();

    // New listeners on the ports of the first period, with the same handler.
    // While a port cannot be bound yet, calls `pause`, and gives up when it
    // returns false.
    bool Reopen(const std::function<bool()>& pause);

    // Closes every listener, then waits for all their threads.
    void Shutdown();

private:
    std::unique_ptr<httplib::Server> MakeServer(bool secure) const;

    const ThrowawayCertificate& certificate_;
    const bool http_;
    int secure_port_ = -1;
    int plain_port_ = -1;
    httplib::Server::Handler handler_;
    std::vector<std::unique_ptr<Listener>> current_;
    std::vector<std::unique_ptr<Listener>> retired_;  // closed, not yet joined
};

}  // namespace zelvo::sample
