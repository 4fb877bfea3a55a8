// A certificate made in memory at start for https://127.0.0.1: self-signed and
// marked as a CA, so that the same PEM serves as the trusted bundle given to
// the client (zelvo-fetch --ca-file). The key never leaves the process.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace zelvo::sample {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

struct ThrowawayCertificate {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
    std::unique_ptr<X509, CertificateDeleter> certificate;
    std::string pem;  // the certificate alone
};

// A P-256 key and a certificate for IP 127.0.0.1 and localhost, valid from an
// hour ago for `valid_days`. nullopt when OpenSSL fails.
std::optional<ThrowawayCertificate> MakeThrowawayCertificate(int valid_days = 7);

}  // namespace zelvo::sample
