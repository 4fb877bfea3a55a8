#include "web/curl_transfer.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "platform/certificates.h"
#include "platform/files.h"

namespace zelvo::curl_transfer {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    if (transfer->written + static_cast<curl_off_t>(bytes) > transfer->limit) {
        transfer->too_large = true;
        return 0;  // ends the transfer: an endless body must not fill the disk
    }
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->write_failed = true;
        transfer->write_errno = errno;
        return 0;  // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    for (size_t i = 0; i < bytes && transfer->head_size < kPictureHeadBytes; ++i) {
        transfer->head[transfer->head_size++] = data[i];
    }
    transfer->written += static_cast<curl_off_t>(bytes);
    return bytes;
}

// Errors that another attempt cannot mend: the address, the scheme, a
// redirect loop, a certificate that is not trusted.
bool Retryable(CURLcode code) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
            return false;
        default:
            return true;
    }
}

int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->stop != nullptr && transfer->stop->Requested() ? 1 : 0;
}

std::string SystemCaBundle() {
    std::string path;
    if (CURL* probe = curl_easy_init()) {
        char* system_bundle = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &system_bundle) == CURLE_OK &&
            system_bundle != nullptr && platform::CanRead(system_bundle)) {
            path = system_bundle;
        }
        curl_easy_cleanup(probe);
    }
    return path;
}

std::string SystemCertificates() {
    std::string certificates;
    const std::string system_bundle = SystemCaBundle();
    int error = 0;
    if (!system_bundle.empty() && platform::ReadFile(system_bundle, certificates, error)) {
        return certificates;
    }
    // A TLS library that takes the system's store by itself (Schannel) has no
    // bundle file, but trusts only what it is given once it is given any.
    return platform::SystemRootCertificates();
}

std::string ExtraCertificateBundle(const std::string& ca_file) {
    std::string extra;
    int error = 0;
    if (!platform::ReadFile(ca_file, extra, error)) return {};
    std::string bundle = SystemCertificates();
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    return bundle + extra;
}

// libcurl has no option that adds to its default bundle or to the system's
// store, and CURLOPT_CAINFO would replace them, so what the system trusts and
// the extra file are handed over as one in-memory bundle; the default CA
// folder, if libcurl has one, stays in use as well.
void TrustExtraCertificates(CURL* curl, const std::string& ca_file) {
#if LIBCURL_VERSION_NUM >= 0x075400
    std::string bundle = ExtraCertificateBundle(ca_file);
    if (!bundle.empty()) {
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
        if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK) return;
    }
#endif
    // An unreadable file lands here too, so that secure pages fail with libcurl's own
    // explanation instead of going ahead without the CAs that were asked for.
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
}

void SetCommonOptions(CURL* curl, const FetcherOptions& options) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Neither an address nor a redirect may lead to a local file or any other scheme.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // An empty proxy overrides http_proxy and the like from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckStop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

void LimitRedirects(CURL* curl, const std::string& address) {
    // What came over https never continues over plain http.
    const bool secure = address.compare(0, 8, "https://") == 0;
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
    curl_easy_setopt(
        curl, CURLOPT_REDIR_PROTOCOLS,
        static_cast<long>(secure ? CURLPROTO_HTTPS : CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

bool YieldsPage(long status) {
    if (status < 200 || (status >= 300 && status <= 399)) return false;
    return status != 204 && status != 205;
}

Attempted Classify(CURL* curl, CURLcode code, const Transfer& transfer, bool closed,
                   int close_errno, bool page, const std::string& path, const char* error_text,
                   const StopRequest* stop) {
    if (transfer.write_failed) {
        return {FetchResult::LocalFailure(
                    "cannot write " + path + ": " + platform::SystemErrorText(transfer.write_errno),
                    transfer.write_errno),
                false};
    }
    if (code != CURLE_OK) {
        std::string error = curl_easy_strerror(code);
        if (error_text != nullptr && error_text[0] != '\0') error += std::string(": ") + error_text;
        if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            return {FetchResult::NoAnswer("the body is larger than " +
                                          std::to_string(transfer.limit) + " bytes"),
                    false};
        }
        if (code == CURLE_ABORTED_BY_CALLBACK && stop != nullptr && stop->Requested()) {
            return {FetchResult::NoAnswer("stopped"), false};
        }
        return {FetchResult::NoAnswer(std::move(error)), Retryable(code)};
    }
    if (!closed) {
        return {FetchResult::LocalFailure(
                    "cannot write " + path + ": " + platform::SystemErrorText(close_errno),
                    close_errno),
                false};
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 500) {
        // The server is there but cannot serve now: no answer, worth asking again.
        return {FetchResult::NoAnswer("HTTP status " + std::to_string(status)), true};
    }
    if (page && !YieldsPage(status)) {
        // A redirect that could not be followed (no Location), a "no content"
        // or an interim answer: the server said something, but not the page.
        return {FetchResult::NoAnswer("HTTP status " + std::to_string(status) + " without a page"),
                true};
    }
    // A page is read whatever its status; a picture only with a 2xx one, and
    // only when it is a picture. The server did answer, so asking again would
    // only bring the same answer.
    FetchResult answered = FetchResult::Answered(status, page || (status >= 200 && status <= 299));
    if (!answered.complete) {
        answered.error = "HTTP status " + std::to_string(status);
    } else if (!page) {
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        std::string why = WhyNotAPicture(type == nullptr ? std::string_view() : type,
                                         std::string_view(transfer.head, transfer.head_size));
        if (!why.empty()) {
            answered.complete = false;
            answered.error = std::move(why);
        }
    }
    return {std::move(answered), false};
}

}  // namespace zelvo::curl_transfer
