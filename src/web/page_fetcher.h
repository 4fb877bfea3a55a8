// The marketplace client on libcurl.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/stop_request.h"
#include "web/fetcher_options.h"
#include "web/page_source.h"

namespace zelvo {

class ParallelDownloads;

// One libcurl easy handle, reused for every request so that the connection and
// the TLS session are kept between pages. Not thread-safe: one fetcher per thread.
class PageFetcher final : public PageSource {
public:
    // The five browser identifications, one picked at random for every request.
    static const std::array<std::string_view, 5> kUserAgents;
    // Sent byte for byte after Host and User-Agent with every page request.
    static constexpr std::string_view kHeaderBlock =
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "Accept-Encoding: identity\r\n"
        "Connection: Keep-Alive\r\n";

    explicit PageFetcher(FetcherOptions options = {});
    ~PageFetcher() override;
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override;
    // Saves the body only for a 2xx status, through a new file of a random
    // name beside `path`, renamed to `path` once whole.
    FetchResult DownloadFileTo(const std::string& address, const std::string& path) override;
    // All of a product's pictures at once (ParallelDownloads), on connections of their own.
    bool DownloadsAtOnce() const override { return true; }
    void StartDownloads(std::vector<DownloadRequest> downloads) override;
    std::vector<FetchResult> FinishDownloads() override;

    // Why the last call failed, in English, for logs; empty after a success.
    const std::string& LastError() const { return last_error_; }

    void SetStopRequest(const StopRequest* stop) { options_.stop = stop; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<ParallelDownloads> downloads_;  // made on first use
    FetcherOptions options_;
    std::string last_error_;
};

// Removes the unfinished downloads that programs which have ended (killed,
// crashed) left in `folder`; those of running programs stay.
void RemoveStrayDownloads(const std::string& folder);

// Initialises libcurl once per process; call before starting any thread that
// fetches. PageFetcher's constructor calls it too.
void InitNetworking();

}  // namespace zelvo
