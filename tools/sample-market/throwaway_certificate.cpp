/*
 * Builds a self-signed P-256 certificate with OpenSSL and keeps its PEM. The certificate gets a
 * validity window, an issuer equal to its subject, a random serial and four extensions, and is
 * then signed with SHA-256. Any failed step returns nullopt, and the unique_ptr members free
 * whatever was already made.
 */
#include "sample-market/throwaway_certificate.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace zelvo::sample {
namespace {

bool AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are both the certificate itself, which lets the "hash" subject key
    // identifier be computed from its public key. The key must therefore be set before extensions
    // are added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores its own copy, so the extension made here is freed whether or not it was
    // added.
    X509_EXTENSION_free(extension);
    return added;
}

// A random serial, so that certificates of earlier runs never clash in a client's cache.
bool SetRandomSerial(X509* certificate) {
    // Once the top bit is cleared, eight random bytes give a serial of at most 63 bits.
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7F;  // positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (number == nullptr) return false;
    const bool set = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    return set;
}

std::string Pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    std::string pem;
    if (PEM_write_bio_X509(bio, certificate) == 1) {
        char* data = nullptr;
        // Memory BIO data is not null-terminated, so the string takes exactly size bytes.
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0) pem.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
    return pem;
}

}  // namespace

std::optional<ThrowawayCertificate> MakeThrowawayCertificate(int valid_days) {
    ThrowawayCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    if (!made.key || !made.certificate) return std::nullopt;
    X509* c = made.certificate.get();
    // Version value 2 means X.509 v3, which the extensions added below need.
    X509_set_version(c, 2);
    // Offsets are seconds from now: the certificate is valid from 3600 s ago and, with the default
    // 7 days, until 604800 s ahead.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(valid_days) * 24 * 3600);
    X509_set_pubkey(c, made.key.get());
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Zelvo sample marketplace"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // An issuer equal to the subject makes the certificate self-signed; it is signed with its own
    // key below.
    X509_set_issuer_name(c, name);
    const bool ok = SetRandomSerial(c) &&
                    AddExtension(c, NID_basic_constraints, "critical,CA:TRUE") &&
                    AddExtension(c, NID_key_usage, "critical,keyCertSign,digitalSignature") &&
                    AddExtension(c, NID_subject_key_identifier, "hash") &&
                    AddExtension(c, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                    X509_sign(c, made.key.get(), EVP_sha256()) > 0;
    if (!ok) return std::nullopt;
    made.pem = Pem(c);
    // Pem returns an empty string on any failure, which turns into nullopt here.
    if (made.pem.empty()) return std::nullopt;
    return made;
}

}  // namespace zelvo::sample
