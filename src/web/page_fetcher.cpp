#include "web/page_fetcher.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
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
    const StopRequest* stop = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->write_failed = true;
        return 0;  // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    return bytes;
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

enum class Outcome {
    kComplete,
    kRetry,   // the network let us down; another attempt may succeed
    kGiveUp,  // another attempt cannot do better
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
    Outcome Attempt(const std::string& address, const std::string& path, bool page,
                    const StopRequest* stop, std::string& error);
    // Attempts until one is complete, the retries are used up or the stop flag is set.
    bool Run(const std::string& address, const std::string& path, bool page,
             const FetcherOptions& options, std::string& error);
};

Outcome PageFetcher::Impl::Attempt(const std::string& address, const std::string& path, bool page,
                                   const StopRequest* stop, std::string& error) {
    std::uniform_int_distribution<size_t> pick(0, kUserAgents.size() - 1);
    const std::string user_agent(kUserAgents[pick(random)]);

    // Nothing below allocates until the file is closed again, so nothing can throw past it.
    Transfer transfer;
    transfer.stop = stop;
    transfer.file = std::fopen(path.c_str(), "wb");
    if (transfer.file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return Outcome::kGiveUp;
    }
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    // Without a list of our own libcurl sends "Accept: */*", which suits downloads.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, page ? page_headers : nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    error_text[0] = '\0';

    const CURLcode code = curl_easy_perform(curl);
    // Once the transfer is over the handle must not point at this frame any more.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    const bool closed = std::fclose(transfer.file) == 0;

    if (code != CURLE_OK) {
        error = curl_easy_strerror(code);
        if (error_text[0] != '\0') error += std::string(": ") + error_text;
        if (transfer.write_failed) {
            error = "cannot write " + path;
            return Outcome::kGiveUp;
        }
        if (code == CURLE_ABORTED_BY_CALLBACK && Stopped(stop)) {
            error = "stopped";
            return Outcome::kGiveUp;
        }
        switch (code) {
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_TOO_MANY_REDIRECTS:
            case CURLE_OUT_OF_MEMORY:
                return Outcome::kGiveUp;
            default:
                return Outcome::kRetry;
        }
    }
    if (!closed) {
        error = "cannot write " + path;
        return Outcome::kGiveUp;
    }
    if (!page) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            // The server did answer; asking again would only bring the same answer.
            error = "HTTP status " + std::to_string(status);
            return Outcome::kGiveUp;
        }
    }
    return Outcome::kComplete;
}

bool PageFetcher::Impl::Run(const std::string& address, const std::string& path, bool page,
                            const FetcherOptions& options, std::string& error) {
    if (curl == nullptr || page_headers == nullptr) {
        error = "libcurl could not be set up";
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        if (Stopped(options.stop)) {
            error = "stopped";
            return false;
        }
        const Outcome outcome = Attempt(address, path, page, options.stop, error);
        if (outcome == Outcome::kComplete) return true;
        if (outcome == Outcome::kGiveUp || attempt >= options.retries) return false;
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

bool PageFetcher::FetchPageToFile(const std::string& address, const std::string& path) {
    try {
        last_error_.clear();
        if (impl_->Run(address, path, true, options_, last_error_)) return true;
        RemoveFile(path);
        return false;
    } catch (...) {
        RemoveFile(path);
        last_error_ = "out of memory";
        return false;
    }
}

bool PageFetcher::DownloadFileTo(const std::string& address, const std::string& path) {
    try {
        last_error_.clear();
        const std::string part = path + ".part";
        if (impl_->Run(address, part, false, options_, last_error_)) {
            if (std::rename(part.c_str(), path.c_str()) == 0) return true;
            last_error_ = "cannot rename " + part + " to " + path;
        }
        RemoveFile(part);
        return false;
    } catch (...) {
        try {
            RemoveFile(path + ".part");
        } catch (...) {
            // Out of memory even for the name; the stray .part is the lesser evil.
        }
        last_error_ = "out of memory";
        return false;
    }
}

}  // namespace zelvo
