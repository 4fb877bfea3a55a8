#include "engine/job_context.h"

#include <algorithm>
#include <thread>

namespace zelvo {

Pause StoppablePause(const std::atomic<bool>& stop) {
    return [&stop](std::chrono::milliseconds duration) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + duration;
        while (!stop.load(std::memory_order_relaxed)) {
            const auto now = Clock::now();
            if (now >= end) return;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
        }
    };
}

bool JobContext::FetchPage(const std::string& address, PageLines& lines) {
    const bool answered = pages.FetchPageToFile(address, job.PageFilePath);
    lines.Clear();
    Wait();
    if (answered) LoadPageLines(job.PageFilePath, lines);
    return answered;
}

bool JobContext::FetchListingPage(const std::string& address, PageLines& lines) {
    const bool answered = FetchPage(address, lines);
    ++listing_requested_;
    if (answered) ++listing_answered_;
    return answered;
}

bool JobContext::WriteCsvLine(std::string_view line) {
    if (progress.JobResult == kJobResultWriteFailed) return false;
    if (!csv.WriteLine(line)) {
        FailWrite(csv.Error());
        return false;
    }
    progress.JobResult = kJobResultLinesWritten;
    return true;
}

void JobContext::FailWrite(const std::string& reason) {
    progress.JobResult = kJobResultWriteFailed;
    progress.WriteError = reason;
    RequestStop();
}

}  // namespace zelvo
