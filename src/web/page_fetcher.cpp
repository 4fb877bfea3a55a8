/*
 * Fetches marketplace pages and single pictures over one reused libcurl easy handle, and hands
 * batches of pictures to ParallelDownloads. The constructor sets the handle up once: a header list
 * cut from kHeaderBlock, the common options and any extra CAs. Run repeats Attempt, pausing
 * between tries, until an attempt needs no retry, the retries run out or a stop is requested.
 * Attempt opens the target file, points libcurl at a Transfer on its own stack frame, performs,
 * detaches and closes, and leaves the verdict to Classify. The public calls delete what an
 * incomplete fetch left and record its error in last_error_.
 */
#include "web/page_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "web/curl_transfer.h"
#include "web/page_file.h"
#include "web/parallel_downloads.h"

namespace zelvo {

// Attempt picks one of these uniformly for each attempt, so retries of the same address may send
// different identifications.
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
    // call_once runs curl_global_init at most once per process, even when several threads reach it
    // together; later calls return at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using namespace curl_transfer;

namespace {

bool Stopped(const StopRequest* stop) {
    return stop != nullptr && stop->Requested();
}

// Waits `pause` unless a stop is requested first.
void PauseUnlessStopped(std::chrono::milliseconds pause, const StopRequest* stop) {
    if (stop != nullptr) {
        stop->Pause(pause);
    } else {
        // Without a stop request nothing can cut the pause short, so it is a plain sleep.
        std::this_thread::sleep_for(pause);
    }
}

// Removes a file left by a failed fetch; a folder of that name is not ours to remove.
void RemoveFile(const std::string& path) noexcept {
    try {
        std::error_code ec;
        const std::filesystem::path file = platform::PathFromUtf8(path);
        // With an error_code, is_directory reports false for a missing path, so remove is still
        // tried and its failure is swallowed through ec.
        if (!std::filesystem::is_directory(file, ec)) std::filesystem::remove(file, ec);
    } catch (...) {
        // Only building the path object can throw (out of memory); nothing more to do then.
    }
}

}  // namespace

struct PageFetcher::Impl {
    // Stays null when curl_easy_init failed; Run then refuses every request.
    CURL* curl = nullptr;
    // Stays null when building the list failed, which also makes Run refuse every request.
    curl_slist* page_headers = nullptr;
    std::mt19937 random;
    // Registered as CURLOPT_ERRORBUFFER by the constructor; Attempt clears it before each perform
    // so that an earlier attempt's detail is not reported again.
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
    // Bounds are inclusive: with five agents the pick lies in 0..4.
    std::uniform_int_distribution<size_t> pick(0, kUserAgents.size() - 1);
    const std::string user_agent(kUserAgents[pick(random)]);

    // Nothing below allocates until the file is closed again, so nothing can throw past it.
    Transfer transfer;
    transfer.stop = options.stop;
    // With the defaults a page may take 32LL << 20 = 33554432 bytes and a picture twice that.
    transfer.limit =
        static_cast<curl_off_t>(page ? options.max_page_bytes : options.max_picture_bytes);
    int failed = 0;
    transfer.file = platform::OpenWriteStream(path, failed);
    if (transfer.file == nullptr) {
        return {FetchResult::LocalFailure(
                    "cannot create " + path + ": " + platform::SystemErrorText(failed), failed),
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
    // Lets libcurl refuse a body whose announced size is over the limit before any byte arrives;
    // WriteBody enforces the same limit for bodies sent without a size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, transfer.limit);
    // Set anew for each address, since an http address after an https one must allow http
    // redirects again.
    LimitRedirects(curl, address);
    error_text[0] = '\0';

    const CURLcode code = curl_easy_perform(curl);
    // Once the transfer is over the handle must not point at this frame any more.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    // errno is read straight after fclose; Classify only uses it when the close failed.
    const bool closed = std::fclose(transfer.file) == 0;
    const int close_errno = errno;

    // Classify reads the status and content type from the handle, so it has to run before the
    // handle serves another request.
    return Classify(curl, code, transfer, closed, close_errno, page, path, error_text,
                    options.stop);
}

FetchResult PageFetcher::Impl::Run(const std::string& address, const std::string& path, bool page,
                                   const FetcherOptions& options) {
    // Both are set by the constructor; either one missing means setup gave up there.
    if (curl == nullptr || page_headers == nullptr) {
        return FetchResult::NoAnswer("libcurl could not be set up");
    }
    // The attempt index counts from 0: with retries = 2 the attempts are 0, 1 and 2, and at 2 the
    // check below returns whatever the result.
    for (int attempt = 0;; ++attempt) {
        if (Stopped(options.stop)) {
            FetchResult stopped = FetchResult::NoAnswer("stopped");
            // Reports the attempts that actually ran, so a stop before the first one gives 0.
            stopped.attempts = attempt;
            return stopped;
        }
        Attempted attempted = Attempt(address, path, page, options);
        attempted.result.attempts = attempt + 1;
        if (!attempted.retry || attempt >= options.retries) return std::move(attempted.result);
        // A page waits the larger of the two pauses: retry_pause 1000 ms and page_interval 5000 ms
        // give 5000 ms. A stop during the pause is caught at the top of the loop.
        PauseUnlessStopped(
            page ? std::max(options.retry_pause, options.page_interval) : options.retry_pause,
            options.stop);
    }
}

PageFetcher::PageFetcher(FetcherOptions options)
    : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
    InitNetworking();
    CURL* curl = curl_easy_init();
    // impl_->curl stays null, so every later fetch gets the "could not be set up" answer.
    if (curl == nullptr) return;
    impl_->curl = curl;

    // The header list is cut from kHeaderBlock itself so that the two cannot drift apart.
    curl_slist* headers = nullptr;
    std::string_view block = kHeaderBlock;
    while (!block.empty()) {
        // Each line of kHeaderBlock ends in "\r\n", so end is a real position and end + 2 drops
        // the line together with its terminator.
        const size_t end = block.find("\r\n");
        const std::string line(block.substr(0, end));
        block.remove_prefix(end + 2);
        curl_slist* longer = curl_slist_append(headers, line.c_str());
        // The partial list is freed and page_headers stays null, which makes Run refuse every
        // request.
        if (longer == nullptr) {
            curl_slist_free_all(headers);
            return;
        }
        headers = longer;
    }
    impl_->page_headers = headers;

    SetCommonOptions(curl, options_);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->error_text);
    // Without a ca_file the handle keeps libcurl's default trust.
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
    // An error body or a cut-off page is deleted, so nothing incomplete stays under the page's
    // name.
    if (!result.complete) RemoveFile(path);
    last_error_ = result.error;
    return result;
}

FetchResult PageFetcher::DownloadFileTo(const std::string& address, const std::string& path) {
    FetchResult result;
    // The body goes to a new file of a name no one can guess, created here
    // (never through a link), and takes the picture's name only when whole.
    std::string error;
    int error_number = 0;
    const std::optional<std::string> made =
        CreateOwnedFile(path, kDownloadMarker, error, &error_number);
    if (!made) {
        result = FetchResult::LocalFailure(error, error_number);
        last_error_ = result.error;
        return result;
    }
    const std::string& part = *made;
    try {
        result = impl_->Run(address, part, false, options_);
        int failed = 0;
        // Only a complete body is renamed; a failed rename turns the result into a local failure,
        // and the part file is then removed below.
        if (result.complete && !platform::RenameReplacing(part, path, failed)) {
            result = FetchResult::LocalFailure(
                "cannot rename " + part + " to " + path + ": " + platform::SystemErrorText(failed),
                failed);
        }
    } catch (...) {
        result = FetchResult::NoAnswer("out of memory");
    }
    if (!result.complete) platform::RemoveFile(part);
    last_error_ = result.error;
    return result;
}

void PageFetcher::StartDownloads(std::vector<DownloadRequest> downloads) {
    // Created on the first call from options_, then reused by later batches.
    if (!downloads_) downloads_ = std::make_unique<ParallelDownloads>(options_);
    downloads_->Start(std::move(downloads));
}

std::vector<FetchResult> PageFetcher::FinishDownloads() {
    if (!downloads_) return {};
    std::vector<FetchResult> results = downloads_->Finish();
    // Ends as the error of the last incomplete result in the list, or empty when every download
    // completed.
    last_error_.clear();
    for (const FetchResult& result : results) {
        if (!result.complete) last_error_ = result.error;
    }
    return results;
}

void RemoveStrayDownloads(const std::string& folder) {
    RemoveFilesOfEndedPrograms(folder, kDownloadMarker);
}

}  // namespace zelvo
