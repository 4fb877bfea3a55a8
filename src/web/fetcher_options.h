// What a page fetcher and the picture downloads are told: trust, time and
// size bounds, retries, and the stop request that aborts a transfer.
#pragma once

#include <chrono>
#include <string>

#include "platform/stop_request.h"

namespace zelvo {

struct FetcherOptions {
    // An extra PEM bundle of trusted CAs; empty for the system's own only.
    std::string ca_file;
    // Requested by another thread to abort a transfer under way; may be null.
    const StopRequest* stop = nullptr;
    std::chrono::milliseconds connect_timeout{20000};
    // A transfer that delivers less than 1 byte per second for this long fails.
    std::chrono::seconds low_speed_time{30};
    // Further attempts after a fetch that got no answer a retry can mend (no
    // connection, a broken transfer, a 5xx status); never after a refused
    // certificate or scheme, a redirect loop or an answer.
    int retries = 2;
    // Pause before each further attempt (cut short by a stop request).
    std::chrono::milliseconds retry_pause{1000};
    // The least time between the end of one page answer and the next page
    // request to the same marketplace (a job's pause): a further attempt of a
    // page waits at least this long. Pictures keep to retry_pause.
    std::chrono::milliseconds page_interval{0};
    // Bounds of one attempt: a body beyond its size, or an attempt beyond its
    // time, ends the transfer without a complete response.
    long long max_page_bytes = 32LL << 20;
    long long max_picture_bytes = 64LL << 20;
    std::chrono::milliseconds page_timeout{120000};
    std::chrono::milliseconds picture_timeout{300000};
};

}  // namespace zelvo
