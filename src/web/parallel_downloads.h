// Many downloads at once over libcurl's multi interface, on a thread of its
// own: a product's pictures start together and run while the job waits out
// its pause after the product's page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "web/fetcher_options.h"
#include "web/page_fetcher.h"
#include "web/page_source.h"

namespace zelvo {

// At most kMaxPictureConnections connections to one host; connections (and TLS
// sessions) are kept from one batch to the next, and HTTP/2 is used where the
// host offers it. Every download keeps the rules of PageFetcher::DownloadFileTo:
// a 2xx body only, a new file of a random name renamed once whole, size and
// time bounds, https never continued over http, no answer tried again.
class ParallelDownloads {
public:
    static constexpr long kMaxPictureConnections = 6;

    // `options.stop`, when set, aborts every transfer at once.
    explicit ParallelDownloads(FetcherOptions options);
    ~ParallelDownloads();
    ParallelDownloads(const ParallelDownloads&) = delete;
    ParallelDownloads& operator=(const ParallelDownloads&) = delete;

    // Starts the batch and returns at once. One batch at a time: Finish()
    // it before the next Start().
    void Start(std::vector<DownloadRequest> batch);
    // Waits until every download of the batch has ended; their results in the
    // batch's order.
    std::vector<FetchResult> Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo
