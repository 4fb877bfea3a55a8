// An HTTPS server on 127.0.0.1 for the item end-to-end test: serves fixed
// bodies by path under a self-signed certificate for IP 127.0.0.1, made in
// memory for each server (no key material in the tree). The picture addresses
// read from item pages ("item-main-list" and "og:image" lines) are only ever
// https addresses, which RawHttpServer cannot serve.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelvo::test {

class TlsTestServer {
public:
    // A body that starts with this redirects (302) to the address after it.
    static constexpr std::string_view kRedirectPrefix = "redirect:";

    // `bodies`: path -> body, answered 200; any other path gets 404.
    // `ca_file`: where the certificate is written as PEM, for FetcherOptions::ca_file.
    TlsTestServer(std::map<std::string, std::string> bodies, const std::string& ca_file);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool ok() const { return port_ > 0; }
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    // "https://127.0.0.1:<port>"
    std::string Origin() const;
    // The paths requested so far, in order.
    std::vector<std::string> Requested() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<std::string, std::string> bodies_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
};

}  // namespace zelvo::test
