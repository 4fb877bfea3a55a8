/*
 * Plays one outage on a thread that request handlers signal through mutex_ and changed_. Start
 * must run before requests are counted; End may run at any point. The request that reaches
 * plan_.after sets due_ and waits up to 10 s for down_, so the next request finds the listeners
 * closed.
 */
#include "sample-market/outage.h"

#include <iostream>

namespace zelvo::sample {

void Outage::Start() {
    thread_ = std::thread([this] { Run(); });
}

void Outage::CountRequest() {
    // Only the request that makes the count equal after takes the lock; every other request
    // returns at once. With after 0, due_ is already true from the constructor, so Run goes down
    // without waiting for a request.
    if (++requests_ != plan_.after) return;
    std::unique_lock lock(mutex_);
    due_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return down_ || ending_; });
}

void Outage::End() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Outage::Run() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return due_ || ending_; });
    if (ending_) return;
    storefront_.TakeDown();
    down_ = true;
    changed_.notify_all();
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(plan_.length);
    // The predicate is true only when End was called, so a timeout means the outage has run its
    // full length.
    if (changed_.wait_until(lock, until, [this] { return ending_; })) return;
    // A port may still be held for a moment; retry for a bounded while.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const bool reopened = storefront_.Reopen([&] {
        // Each try waits 50 ms with the mutex released, so End can still get in. The lambda gives
        // false once End was called or 10 s have passed, and true otherwise.
        return !changed_.wait_for(lock, std::chrono::milliseconds(50), [this] {
            return ending_;
        }) && std::chrono::steady_clock::now() < give_up;
    });
    if (!reopened && !ending_) {
        std::cerr << "zelvo-sample-market: cannot listen again after the outage\n";
        failed_ = true;
    }
}

}  // namespace zelvo::sample
