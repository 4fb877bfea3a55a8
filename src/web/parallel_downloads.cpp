#include "web/parallel_downloads.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "platform/files.h"
#include "web/curl_transfer.h"
#include "web/page_file.h"

namespace zelvo {

using namespace curl_transfer;

namespace {

// One download of a batch, from its first attempt to its result.
struct Item {
    DownloadRequest request;
    std::string part;  // the new file the body goes to, renamed once whole
    Transfer transfer;
    CURL* easy = nullptr;
    int attempts = 0;
    std::chrono::steady_clock::time_point again_at{};  // a retry waits until then
    bool waiting = false;                              // for its retry
    bool done = false;
    FetchResult result;
    char error_text[CURL_ERROR_SIZE] = {};
};

using Clock = std::chrono::steady_clock;

}  // namespace

struct ParallelDownloads::Impl {
    explicit Impl(FetcherOptions o) : options(std::move(o)), random(std::random_device{}()) {
        InitNetworking();
        multi = curl_multi_init();
        share = curl_share_init();
        if (multi != nullptr) {
            curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxPictureConnections);
            // Kept between batches: by default the cache shrinks with the
            // number of transfers, closing connections the next batch wants.
            curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4 * kMaxPictureConnections);
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        }
        if (share != nullptr) {
            // One thread uses them all, so no locks: TLS sessions and names are reused.
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        thread = std::thread([this] { Loop(); });
    }
    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quitting.store(true);
        }
        wake.notify_all();
        thread.join();
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (share != nullptr) curl_share_cleanup(share);
    }

    void Loop();
    void RunBatch();
    void Begin(Item& item);
    void Attempt(Item& item);
    void Ended(Item& item, CURLcode code);
    void Finalise(Item& item, FetchResult result);
    void AbortAll();
    // A stop request, or the downloads going away.
    bool Stopped() const {
        return quitting.load() || (options.stop != nullptr && options.stop->Requested());
    }
    const std::string& CaBundleFile();
    bool CaFileAlone();
    void TrustCertificates(CURL* easy);

    FetcherOptions options;
    std::mt19937 random;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    // The system's CAs and the extra ones: in a file of our own where libcurl
    // reads the system's from its bundle file, in memory where they come from
    // the system's store.
    std::optional<platform::ScratchFile> ca_bundle;
    std::string ca_bundle_file;
    std::string ca_bundle_text;
    bool ca_bundle_file_built = false;
    std::optional<bool> ca_file_alone;

    std::mutex mutex;
    std::condition_variable wake;
    // The downloads are going away: set under the lock (so the thread's wait
    // sees it), read without it by the batch under way.
    std::atomic<bool> quitting{false};
    bool has_batch = false;  // a batch waits to be run or runs
    bool batch_done = false;
    std::vector<Item> items;
    std::thread thread;
};

void ParallelDownloads::Impl::Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return quitting.load() || (has_batch && !batch_done); });
        if (quitting.load()) return;
        lock.unlock();
        RunBatch();
        lock.lock();
        batch_done = true;
        wake.notify_all();
    }
}

const std::string& ParallelDownloads::Impl::CaBundleFile() {
    if (ca_bundle_file_built) return ca_bundle_file;
    ca_bundle_file_built = true;
    ca_bundle_text = ExtraCertificateBundle(options.ca_file);
    // A file only pays where libcurl keeps what it parsed of one (its CA cache,
    // with its default bundle); the system's store may hold more than Schannel
    // reads from a file (1 MiB), so its roots stay in memory.
    if (ca_bundle_text.empty() || SystemCaBundle().empty()) return ca_bundle_file;
    // Where the system allows, gone from its folder at once, so that a
    // program that is killed leaves nothing behind.
    ca_bundle = platform::ScratchFile::Create(ca_bundle_text);
    if (ca_bundle) {
        ca_bundle_file = ca_bundle->path();
        ca_bundle_text.clear();
    }
    return ca_bundle_file;
}

// libcurl parses the CAs once for all the connections of its multi handle
// (its CA cache) only when they come from a file alone; with a CA folder as
// well, as the system's default has it, every connection parses the whole
// bundle again, about a megabyte each. The folder holds the same CAs as the
// system's bundle, so once that bundle is in use the folder is left out.
bool ParallelDownloads::Impl::CaFileAlone() {
    if (!ca_file_alone) {
        ca_file_alone =
            !SystemCaBundle().empty() && (options.ca_file.empty() || !CaBundleFile().empty());
    }
    return *ca_file_alone;
}

// The system's CAs and those of options.ca_file: a file, where it can be,
// that libcurl parses once for all connections (its CA cache) instead of once
// per connection; otherwise the bundle in memory, which outlives every
// transfer. A file that cannot be read is handed over as it is, so that
// secure pictures fail with libcurl's own explanation.
void ParallelDownloads::Impl::TrustCertificates(CURL* easy) {
    const std::string& file = CaBundleFile();
    if (!file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
        return;
    }
#if LIBCURL_VERSION_NUM >= 0x075400
    if (!ca_bundle_text.empty()) {
        curl_blob blob{ca_bundle_text.data(), ca_bundle_text.size(), CURL_BLOB_NOCOPY};
        if (curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK) return;
    }
#endif
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
}

void ParallelDownloads::Impl::Begin(Item& item) {
    std::string error;
    int error_number = 0;
    std::optional<std::string> part =
        CreateOwnedFile(item.request.path, kDownloadMarker, error, &error_number);
    if (!part) {
        item.done = true;
        item.result = FetchResult::LocalFailure(error, error_number);
        return;
    }
    item.part = std::move(*part);
    Attempt(item);
}

void ParallelDownloads::Impl::Attempt(Item& item) {
    item.waiting = false;
    ++item.attempts;
    item.transfer = Transfer{};
    item.transfer.stop = options.stop;
    item.transfer.limit = static_cast<curl_off_t>(options.max_picture_bytes);
    int failed = 0;
    item.transfer.file = platform::OpenWriteStream(item.part, failed);
    CURL* easy = item.transfer.file == nullptr ? nullptr : curl_easy_init();
    if (easy == nullptr) {
        // The file's own error number when the file is what failed; otherwise
        // libcurl had no memory for the transfer.
        if (item.transfer.file != nullptr) std::fclose(item.transfer.file);
        Finalise(item, FetchResult::LocalFailure(
                           "cannot write " + item.part + ": " +
                               platform::SystemErrorText(failed != 0 ? failed : ENOMEM),
                           failed));
        return;
    }
    item.easy = easy;
    std::uniform_int_distribution<size_t> pick(0, PageFetcher::kUserAgents.size() - 1);
    const std::string user_agent(PageFetcher::kUserAgents[pick(random)]);
    curl_easy_setopt(easy, CURLOPT_URL, item.request.address.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &item);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    SetCommonOptions(easy, options);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Until the first connection to an https host has told (in its TLS
    // handshake) whether it multiplexes, the others wait for it rather than
    // open connections of their own: over HTTP/2 one connection then carries
    // all of a product's pictures at once. Plain http never multiplexes here,
    // and would only tell so with its first answer.
    if (item.request.address.compare(0, 8, "https://") == 0) {
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    }
    LimitRedirects(easy, item.request.address);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.picture_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, item.transfer.limit);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, item.error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &item.transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &item.transfer);
    if (!options.ca_file.empty()) TrustCertificates(easy);
    if (CaFileAlone()) curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    item.error_text[0] = '\0';
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        Ended(item, CURLE_FAILED_INIT);
    }
}

void ParallelDownloads::Impl::Ended(Item& item, CURLcode code) {
    CURL* easy = item.easy;
    item.easy = nullptr;
    const bool closed = std::fclose(item.transfer.file) == 0;
    const int close_errno = errno;
    item.transfer.file = nullptr;
    Attempted attempted = Classify(easy, code, item.transfer, closed, close_errno, false, item.part,
                                   item.error_text, options.stop);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    if (attempted.retry && item.attempts <= options.retries && !Stopped()) {
        // Tried again after the pause, without holding up the others.
        item.waiting = true;
        item.again_at = Clock::now() + options.retry_pause;
        return;
    }
    attempted.result.attempts = item.attempts;
    Finalise(item, std::move(attempted.result));
}

void ParallelDownloads::Impl::Finalise(Item& item, FetchResult result) {
    item.done = true;
    item.waiting = false;
    int failed = 0;
    if (result.complete && !platform::RenameReplacing(item.part, item.request.path, failed)) {
        result =
            FetchResult::LocalFailure("cannot rename " + item.part + " to " + item.request.path +
                                          ": " + platform::SystemErrorText(failed),
                                      failed);
    }
    if (!result.complete) platform::RemoveFile(item.part);
    item.result = std::move(result);
}

// A stop: every transfer ends at once, and no file of theirs is left.
void ParallelDownloads::Impl::AbortAll() {
    for (Item& item : items) {
        if (item.done) continue;
        if (item.easy != nullptr) {
            curl_multi_remove_handle(multi, item.easy);
            curl_easy_cleanup(item.easy);
            item.easy = nullptr;
            std::fclose(item.transfer.file);
            item.transfer.file = nullptr;
        }
        FetchResult stopped = FetchResult::NoAnswer("stopped");
        stopped.attempts = item.attempts;
        Finalise(item, std::move(stopped));
    }
}

void ParallelDownloads::Impl::RunBatch() {
    if (multi == nullptr) {
        for (Item& item : items)
            Finalise(item, FetchResult::NoAnswer("libcurl could not be set up"));
        return;
    }
    for (Item& item : items) {
        if (Stopped()) break;
        Begin(item);
    }
    for (;;) {
        if (Stopped()) {
            AbortAll();
            return;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        while (CURLMsg* message = curl_multi_info_read(multi, &running)) {
            if (message->msg != CURLMSG_DONE) continue;
            Item* item = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &item);
            if (item != nullptr) Ended(*item, message->data.result);
        }
        bool open = false;
        const auto now = Clock::now();
        for (Item& item : items) {
            if (item.waiting && now >= item.again_at && !Stopped()) Attempt(item);
            open = open || !item.done;
        }
        if (!open) return;
        // Short, so that a stop and a retry that is due are seen soon.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
}

ParallelDownloads::ParallelDownloads(FetcherOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ParallelDownloads::~ParallelDownloads() = default;

void ParallelDownloads::Start(std::vector<DownloadRequest> batch) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->items.clear();
    impl_->items.resize(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) impl_->items[i].request = std::move(batch[i]);
    impl_->has_batch = true;
    impl_->batch_done = false;
    impl_->wake.notify_all();
}

std::vector<FetchResult> ParallelDownloads::Finish() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->wake.wait(lock, [this] { return !impl_->has_batch || impl_->batch_done; });
    std::vector<FetchResult> results;
    for (Item& item : impl_->items) results.push_back(std::move(item.result));
    impl_->items.clear();
    impl_->has_batch = false;
    return results;
}

}  // namespace zelvo
