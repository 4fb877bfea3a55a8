// The one way to end work early: a front end (or the job itself) requests a
// stop from any thread; the work polls it at the places that name it, and
// every wait of a job goes through Pause so that a stop cuts it short.
#pragma once

#include <atomic>
#include <chrono>

namespace zelvo {

class StopRequest {
public:
    StopRequest() = default;
    virtual ~StopRequest() = default;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Any thread, any time.
    void Request() { requested_.store(true, std::memory_order_relaxed); }
    // Lets the same work run again (a fetcher reused after a stop).
    void Clear() { requested_.store(false, std::memory_order_relaxed); }

    // True once a stop has been requested. Virtual only so that tests can
    // stop at a chosen poll; the polls are per line, so the call is cheap.
    virtual bool Requested() const { return requested_.load(std::memory_order_relaxed); }

    // Waits `duration` in short steps. Returns false as soon as a stop is
    // requested (at once when it already was), true after the whole wait.
    bool Pause(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> requested_{false};
};

}  // namespace zelvo
