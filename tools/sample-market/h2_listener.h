// A second secure listener that speaks HTTP/2 only (TLS with ALPN "h2"), for
// the pictures: one connection carries all of a product's pictures at once,
// as a real picture host does. Built on libnghttp2 and OpenSSL, one thread per
// connection, GET only; every request is answered by the handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sample-market/market_site.h"
#include "sample-market/throwaway_certificate.h"

namespace zelvo::sample {

class H2Listener {
public:
    // The answer to a GET of `target` (path and query).
    using Handler = std::function<Answer(std::string_view target)>;

    // `certificate` must outlive the listener.
    explicit H2Listener(const ThrowawayCertificate& certificate);
    ~H2Listener();
    H2Listener(const H2Listener&) = delete;
    H2Listener& operator=(const H2Listener&) = delete;

    // Listens on 127.0.0.1:`port` (0: any free port); the port, or -1 when
    // it cannot listen.
    int Bind(int port);
    // Serves every connection with `handler`, on threads of its own.
    void Start(Handler handler);
    // Closes the listening socket and every connection, and joins their threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo::sample
