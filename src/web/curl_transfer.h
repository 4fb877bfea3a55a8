// What the page fetcher and the parallel picture downloads share about one
// libcurl transfer: where its body goes, its bounds, its certificates and how
// its end is told. Inside src/web only.
#pragma once

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/stop_request.h"
#include "web/fetcher_options.h"
#include "web/page_fetcher.h"
#include "web/page_source.h"
#include "web/picture_check.h"

namespace zelvo::curl_transfer {

// A download goes to PATH + kDownloadMarker + PID + "-XXXXXX" until it is whole
// (web/page_file.h: CreateOwnedFile).
inline constexpr std::string_view kDownloadMarker = ".part-";

// What the callbacks of one transfer work on.
struct Transfer {
    std::FILE* file = nullptr;
    bool write_failed = false;
    int write_errno = 0;
    bool too_large = false;
    curl_off_t limit = 0;  // the most body bytes taken
    curl_off_t written = 0;
    const StopRequest* stop = nullptr;
    // The body's first bytes, which tell a picture from anything else.
    char head[kPictureHeadBytes] = {};
    size_t head_size = 0;
};

// CURLOPT_WRITEFUNCTION: writes to transfer->file, ending the transfer at its
// size bound or at a write that fails.
size_t WriteBody(char* data, size_t size, size_t count, void* user);
// CURLOPT_XFERINFOFUNCTION: ends the transfer once a stop is requested.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

// False for errors that another attempt cannot mend.
bool Retryable(CURLcode code);
// The CA bundle file libcurl trusts by default, when it can be read; empty
// otherwise.
std::string SystemCaBundle();
// What the system trusts, as PEM text: libcurl's default bundle when it has
// one, otherwise the system's trusted roots (empty when neither is there).
std::string SystemCertificates();
// SystemCertificates() followed by the CAs of `ca_file`, as one PEM text;
// empty when `ca_file` cannot be read.
std::string ExtraCertificateBundle(const std::string& ca_file);
// Trusts the CAs of `ca_file` on top of the system's.
void TrustExtraCertificates(CURL* curl, const std::string& ca_file);
// What every transfer of the program sets: no signals, http and https only,
// up to ten redirects, no proxy from the environment, the connect and
// low-speed bounds of `options`, and the body and stop callbacks.
void SetCommonOptions(CURL* curl, const FetcherOptions& options);
// Redirects stay on https when the address is https.
void LimitRedirects(CURL* curl, const std::string& address);

// One attempt's result, and whether another attempt may do better.
struct Attempted {
    FetchResult result;
    bool retry = false;
};

// False for a final status that carries no page: an interim 1xx, 204 and 205
// (no content), and a 3xx that was not followed (no Location, or a 304).
bool YieldsPage(long status);

// How a finished transfer ended: its code, the transfer's flags, whether its
// file closed cleanly, and the status the server gave. A picture's 2xx answer
// is complete only when it is a picture (WhyNotAPicture); otherwise it is an
// answer without a file, like an error status.
Attempted Classify(CURL* curl, CURLcode code, const Transfer& transfer, bool closed,
                   int close_errno, bool page, const std::string& path, const char* error_text,
                   const StopRequest* stop);

}  // namespace zelvo::curl_transfer
