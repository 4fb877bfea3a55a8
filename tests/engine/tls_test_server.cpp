#include "engine/tls_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>

namespace zelvo::test {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// A P-256 key and a self-signed certificate for 127.0.0.1, valid for a day.
bool MakeCertificate(Key& key, Cert& cert) {
    key.reset(EVP_EC_gen("P-256"));
    cert.reset(X509_new());
    if (!key || !cert) return false;
    X509* c = cert.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key.get());
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(c, name);
    return AddExtension(c, NID_basic_constraints, "critical,CA:TRUE") &&
           AddExtension(c, NID_subject_key_identifier, "hash") &&
           AddExtension(c, NID_subject_alt_name, "IP:127.0.0.1") &&
           X509_sign(c, key.get(), EVP_sha256()) > 0;
}

bool WritePem(X509* cert, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = PEM_write_X509(file, cert) == 1;
    return std::fclose(file) == 0 && written;
}

}  // namespace

struct TlsTestServer::Impl {
    Key key;
    Cert cert;
    std::unique_ptr<httplib::SSLServer> server;
};

TlsTestServer::TlsTestServer(std::map<std::string, std::string> bodies, const std::string& ca_file)
    : impl_(std::make_unique<Impl>()), bodies_(std::move(bodies)) {
    if (!MakeCertificate(impl_->key, impl_->cert) || !WritePem(impl_->cert.get(), ca_file)) return;
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->cert.get(), impl_->key.get());
    httplib::SSLServer& server = *impl_->server;
    if (!server.is_valid()) return;
    server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_.push_back(request.path);
        }
        const auto found = bodies_.find(request.path);
        if (found == bodies_.end()) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        } else {
            response.set_content(found->second, "image/jpeg");
        }
    });
    port_ = server.bind_to_any_port("127.0.0.1");  // listening from here on
    if (port_ <= 0) return;
    thread_ = std::thread([&server] { server.listen_after_bind(); });
}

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
