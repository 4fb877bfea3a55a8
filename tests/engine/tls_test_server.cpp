#include "engine/tls_test_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>

#include "sample-market/throwaway_certificate.h"

namespace zelvo::test {

struct TlsTestServer::Impl {
    std::optional<sample::ThrowawayCertificate> certificate;
    std::unique_ptr<httplib::SSLServer> server;
};

TlsTestServer::TlsTestServer(std::map<std::string, std::string> bodies, const std::string& ca_file)
    : impl_(std::make_unique<Impl>()), bodies_(std::move(bodies)) {
    impl_->certificate = sample::MakeThrowawayCertificate(1);
    // The early returns here and below leave `port_` at -1 and `thread_` unjoinable, which the
    // destructor relies on.
    if (!impl_->certificate) return;
    {
        std::ofstream pem(ca_file, std::ios::binary | std::ios::trunc);
        pem << impl_->certificate->pem;
        if (!pem.flush()) return;
    }
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->certificate->certificate.get(),
                                                         impl_->certificate->key.get());
    httplib::SSLServer& server = *impl_->server;
    if (!server.is_valid()) return;
    server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_.push_back(request.path);
        }
        // `bodies_` is never changed after construction, so it is read without the lock.
        const auto found = bodies_.find(request.path);
        if (found == bodies_.end()) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        } else if (found->second.rfind(kRedirectPrefix, 0) == 0) {
            response.set_redirect(found->second.substr(kRedirectPrefix.size()));
        } else {
            response.set_content(found->second, "image/jpeg");
        }
    });
    port_ = server.bind_to_any_port("127.0.0.1");  // listening from here on
    if (port_ <= 0) return;
    thread_ = std::thread([&server] { server.listen_after_bind(); });
}

// If construction stopped early, `thread_` was never started, so the unset server is not touched.
TlsTestServer::~TlsTestServer() {
    if (thread_.joinable()) {
        // stop() does nothing before the accept loop runs: wait for it (bounded).
        for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        impl_->server->stop();
    }
    if (thread_.joinable()) thread_.join();
}

std::string TlsTestServer::Origin() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> TlsTestServer::Requested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

}  // namespace zelvo::test
