#include "platform/stop_request.h"

#include <algorithm>
#include <thread>

namespace zelvo {

bool StopRequest::Pause(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    // Short steps: a stop is noticed within this, and a sleeping thread costs nothing.
    constexpr std::chrono::milliseconds kStep{20};
    const auto end = Clock::now() + duration;
    while (!Requested()) {
        const auto now = Clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kStep));
    }
    return false;
}

}  // namespace zelvo
