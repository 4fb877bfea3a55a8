#include "web/page_fetcher.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvo {

const std::array<std::string_view, 5> PageFetcher::kUserAgents = {
    "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.79 Safari/537.36 Edge/14.14393",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/64.0.3282.140 Safari/537.36 Edge/17.17134",
    "Mozilla/5.0 (Windows NT 5.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/58.0.3029.110 Safari/537.36 Edge/16.16299",
};

void InitNetworking() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// What the callbacks of one transfer work on.
struct Transfer {
    std::FILE* file = nullptr;
    bool write_failed = false;
    int write_errno = 0;
    bool too_large = false;
    curl_off_t limit = 0;  // the most body bytes taken
    curl_off_t written = 0;
    const StopRequest* stop = nullptr;
};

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
    transfer->written += static_cast<curl_off_t>(bytes);
    return bytes;
}

// Opens `path` for a new body, never through a symbolic link.
std::FILE* OpenForBody(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

std::string SystemReason(int error_number) {
    return std::generic_category().message(error_number);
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

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const char* path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Trusts the CAs of `ca_file` on top of the system's. libcurl has no option that adds to its
// default bundle, and CURLOPT_CAINFO would replace it, so the two bundles are handed over as one
// in-memory bundle; the default CA folder, if libcurl has one, stays in use as well.
void TrustExtraCertificates(CURL* curl, const std::string& ca_file) {
#if LIBCURL_VERSION_NUM >= 0x075400
    std::string extra;
    if (ReadWholeFile(ca_file.c_str(), extra)) {
        std::string bundle;
        char* system_bundle = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_bundle) == CURLE_OK &&
            system_bundle != nullptr && ReadWholeFile(system_bundle, bundle)) {
            bundle += '\n';
        } else {
            bundle.clear();
        }
        bundle += extra;
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
        if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK) return;
    }
#endif
    // An unreadable file lands here too, so that secure pages fail with libcurl's own
    // explanation instead of going ahead without the CAs that were asked for.
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
}

bool Stopped(const StopRequest* stop) {
    return stop != nullptr && stop->Requested();
}

// Waits `pause` unless a stop is requested first.
void PauseUnlessStopped(std::chrono::milliseconds pause, const StopRequest* stop) {
    if (stop != nullptr) {
        stop->Pause(pause);
    } else {
        std::this_thread::sleep_for(pause);
    }
}

// Removes a file left by a failed fetch; a folder of that name is not ours to remove.
void RemoveFile(const std::string& path) noexcept {
    try {
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) std::filesystem::remove(path, ec);
    } catch (...) {
        // Only building the path object can throw (out of memory); nothing more to do then.
    }
}

// One attempt's result, and whether another attempt may do better.
struct Attempted {
    FetchResult result;
    bool retry = false;
};

}  // namespace

struct PageFetcher::Impl {
    CURL* curl = nullptr;
    curl_slist* page_headers = nullptr;
    std::mt19937 random;
    char error_text[CURL_ERROR_SIZE] = {};

    Impl() : random(Seed()) {}
    ~Impl() {
        if (curl != nullptr) curl_easy_cleanup(curl);
        curl_slist_free_all(page_headers);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static std::mt19937::result_type Seed() {
        try {
            return std::random_device{}();
        } catch (...) {
            // No entropy source: the clock still varies the choice between runs.
            return static_cast<std::mt19937::result_type>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }
    }

    // One attempt: the body goes to `path`, which is created or truncated first.
    Attempted Attempt(const std::string& address, const std::string& path, bool page,
                      const FetcherOptions& options);
    // Attempts until one needs no other, the retries are used up or a stop is requested.
    FetchResult Run(const std::string& address, const std::string& path, bool page,
                    const FetcherOptions& options);
};

Attempted PageFetcher::Impl::Attempt(const std::string& address, const std::string& path, bool page,
                                     const FetcherOptions& options) {
    std::uniform_int_distribution<size_t> pick(0, kUserAgents.size() - 1);
    const std::string user_agent(kUserAgents[pick(random)]);

    // Nothing below allocates until the file is closed again, so nothing can throw past it.
    Transfer transfer;
    transfer.stop = options.stop;
    transfer.limit =
        static_cast<curl_off_t>(page ? options.max_page_bytes : options.max_picture_bytes);
    transfer.file = OpenForBody(path);
    if (transfer.file == nullptr) {
        return {FetchResult::LocalFailure("cannot create " + path + ": " + SystemReason(errno)),
                false};
    }
    const auto timeout = page ? options.page_timeout : options.picture_timeout;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    // Without a list of our own libcurl sends "Accept: */*", which suits downloads.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, page ? page_headers : nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, transfer.limit);
    // What came over https never continues over plain http.
    const bool secure = address.compare(0, 8, "https://") == 0;
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
    curl_easy_setopt(
        curl, CURLOPT_REDIR_PROTOCOLS,
        static_cast<long>(secure ? CURLPROTO_HTTPS : CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    error_text[0] = '\0';

    const CURLcode code = curl_easy_perform(curl);
    // Once the transfer is over the handle must not point at this frame any more.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    const bool closed = std::fclose(transfer.file) == 0;
    const int close_errno = errno;

    if (transfer.write_failed) {
        return {FetchResult::LocalFailure("cannot write " + path + ": " +
                                          SystemReason(transfer.write_errno)),
                false};
    }
    if (code != CURLE_OK) {
        std::string error = curl_easy_strerror(code);
        if (error_text[0] != '\0') error += std::string(": ") + error_text;
        if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            return {FetchResult::NoAnswer("the body is larger than " +
                                          std::to_string(transfer.limit) + " bytes"),
                    false};
        }
        if (code == CURLE_ABORTED_BY_CALLBACK && Stopped(options.stop)) {
            return {FetchResult::NoAnswer("stopped"), false};
        }
        return {FetchResult::NoAnswer(std::move(error)), Retryable(code)};
    }
    if (!closed) {
        return {
            FetchResult::LocalFailure("cannot write " + path + ": " + SystemReason(close_errno)),
            false};
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 500) {
        // The server is there but cannot serve now: no answer, worth asking again.
        return {FetchResult::NoAnswer("HTTP status " + std::to_string(status)), true};
    }
    // A page is read whatever its status; a picture only with a 2xx one. The
    // server did answer, so asking again would only bring the same answer.
    FetchResult answered = FetchResult::Answered(status, page || (status >= 200 && status <= 299));
    if (!answered.complete) answered.error = "HTTP status " + std::to_string(status);
    return {std::move(answered), false};
}

FetchResult PageFetcher::Impl::Run(const std::string& address, const std::string& path, bool page,
                                   const FetcherOptions& options) {
    if (curl == nullptr || page_headers == nullptr) {
        return FetchResult::NoAnswer("libcurl could not be set up");
    }
    for (int attempt = 0;; ++attempt) {
        if (Stopped(options.stop)) {
            FetchResult stopped = FetchResult::NoAnswer("stopped");
            stopped.attempts = attempt;
            return stopped;
        }
        Attempted attempted = Attempt(address, path, page, options);
        attempted.result.attempts = attempt + 1;
        if (!attempted.retry || attempt >= options.retries) return std::move(attempted.result);
        PauseUnlessStopped(options.retry_pause, options.stop);
    }
}

PageFetcher::PageFetcher(FetcherOptions options)
    : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
    InitNetworking();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return;
    impl_->curl = curl;

    // The header list is cut from kHeaderBlock itself so that the two cannot drift apart.
    curl_slist* headers = nullptr;
    std::string_view block = kHeaderBlock;
    while (!block.empty()) {
        const size_t end = block.find("\r\n");
        const std::string line(block.substr(0, end));
        block.remove_prefix(end + 2);
        curl_slist* longer = curl_slist_append(headers, line.c_str());
        if (longer == nullptr) {
            curl_slist_free_all(headers);
            return;
        }
        headers = longer;
    }
    impl_->page_headers = headers;

    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Neither an address nor a redirect may lead to a local file or any other scheme.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // An empty proxy overrides http_proxy and the like from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options_.low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckStop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (!options_.ca_file.empty()) TrustExtraCertificates(curl, options_.ca_file);
}

PageFetcher::~PageFetcher() = default;

FetchResult PageFetcher::FetchPageToFile(const std::string& address, const std::string& path) {
    FetchResult result;
    try {
        result = impl_->Run(address, path, true, options_);
    } catch (...) {
        result = FetchResult::NoAnswer("out of memory");
    }
    if (!result.complete) RemoveFile(path);
    last_error_ = result.error;
    return result;
}

FetchResult PageFetcher::DownloadFileTo(const std::string& address, const std::string& path) {
    FetchResult result;
    // The body goes to a new file of a name no one can guess, created here
    // (never through a link), and takes the picture's name only when whole.
    std::string part = path + ".part-" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0) {
        result = FetchResult::LocalFailure("cannot create " + part + ": " + SystemReason(errno));
        last_error_ = result.error;
        return result;
    }
    ::close(fd);
    try {
        result = impl_->Run(address, part, false, options_);
        if (result.complete && std::rename(part.c_str(), path.c_str()) != 0) {
            result = FetchResult::LocalFailure("cannot rename " + part + " to " + path + ": " +
                                               SystemReason(errno));
        }
    } catch (...) {
        result = FetchResult::NoAnswer("out of memory");
    }
    if (!result.complete) ::unlink(part.c_str());
    last_error_ = result.error;
    return result;
}

void RemoveStrayDownloads(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // NAME.part-PID-XXXXXX, as DownloadFileTo makes them.
        const size_t part = name.rfind(".part-");
        if (part == std::string::npos || name.size() < part + 6 + 1 + 1 + 6) continue;
        const std::string rest = name.substr(part + 6);
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.size() - dash - 1 != 6) continue;
        const std::string pid_text = rest.substr(0, dash);
        if (pid_text.find_first_not_of("0123456789") != std::string::npos || pid_text.size() > 9) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
        // Only a program that has ended leaves its downloads behind for good.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace zelvo
