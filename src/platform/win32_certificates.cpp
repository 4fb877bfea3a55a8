#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/certificates.h"
#include "platform/win32_system.h"

// After windows.h (win32_system.h), which it needs.
#include <wincrypt.h>

namespace zelvo::platform {
namespace {

// Whether the certificate may vouch for servers: its own extended key usage
// and the store's restriction of it allow that, or neither says anything.
bool VouchesForServers(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!::CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) return false;
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    ::SetLastError(0);
    if (!::CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
    // No usage at all means every use when the certificate names none, and no
    // use when what it names and what the store allows have nothing in common.
    if (usage->cUsageIdentifier == 0)
        return ::GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (std::string_view(usage->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_SERVER_AUTH) {
            return true;
        }
    }
    return false;
}

// The certificate as one PEM block ending in a line break.
std::string Pem(PCCERT_CONTEXT certificate) {
    constexpr DWORD kFlags = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
    DWORD size = 0;
    if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, kFlags,
                                nullptr, &size) ||
        size == 0) {
        return {};
    }
    std::string text(size, '\0');
    if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, kFlags,
                                text.data(), &size)) {
        return {};
    }
    // Without the terminating NUL, which some versions count in `size`.
    text.resize(std::min<size_t>(size, text.find('\0')));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    return text;
}

}  // namespace

// The user's trusted roots (their store takes in the machine's) and the
// roots that the system fetched from its root programme: the roots that the
// system's own checks of a server trust.
std::string SystemRootCertificates() {
    std::string bundle;
    std::set<std::string> seen;  // a root in both stores goes in once
    for (const wchar_t* name : {L"ROOT", L"AuthRoot"}) {
        HCERTSTORE store = ::CertOpenSystemStoreW(0, name);
        if (store == nullptr) continue;
        PCCERT_CONTEXT certificate = nullptr;
        while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
            std::string encoded(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                certificate->cbCertEncoded);
            if (!seen.insert(std::move(encoded)).second || !VouchesForServers(certificate)) {
                continue;
            }
            bundle += Pem(certificate);
        }
        ::CertCloseStore(store, 0);
    }
    return bundle;
}

}  // namespace zelvo::platform
