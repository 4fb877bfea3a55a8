// --outage: the marketplace goes away for a while, for tests of jobs that wait
// through one. After a number of requests every listener closes (connections
// are refused, open ones get no answer), and after the outage's length they
// listen again on the same ports.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sample-market/storefront.h"

namespace zelvo::sample {

// --outage: after `after` requests, no listener at all for `length`.
struct OutagePlan {
    long long after = 0;
    std::chrono::duration<double> length{0};
};

// Plays one outage on its own thread (stopping a server from one of its
// handlers could deadlock): waits until `after` requests have come in, takes
// the storefront down, waits out the outage and opens it again.
class Outage {
public:
    Outage(OutagePlan plan, Storefront& storefront)
        : plan_(plan), storefront_(storefront), due_(plan.after == 0) {}
    ~Outage() { End(); }

    void Start();

    // Called for every request before it is answered. The last request before
    // the outage returns only once the listeners are closed, so that the next
    // request, even on the same keep-alive connection, finds them closed.
    void CountRequest();

    // Stops the outage wherever it is and joins its thread.
    void End();

    // True once the listeners could not be opened again.
    bool failed() const { return failed_; }

private:
    void Run();

    const OutagePlan plan_;
    Storefront& storefront_;
    std::atomic<long long> requests_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool due_;
    bool down_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace zelvo::sample
