#include "engine/job_context.h"

#include <algorithm>

namespace zelvo {

FetchResult JobContext::FetchPage(const std::string& address, PageLines& lines, bool pause) {
    PauseBeforeRequest();
    FetchResult result = pages.FetchPageToFile(address, job.PageFilePath);
    RequestEnded();
    lines.Clear();
    if (result.local_failure()) {
        FailWrite(result.error);
        return result;
    }
    if (pause) Wait();
    if (result.complete) LoadPageLines(job.PageFilePath, lines);
    return result;
}

std::chrono::milliseconds JobContext::PauseLeft() const {
    if (!answer_ended_) return page_interval_;
    const auto left = page_interval_ - std::max<std::chrono::steady_clock::duration>(
                                           Now() - *answer_ended_, waited_since_answer_);
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                    std::chrono::milliseconds(0));
}

FetchResult JobContext::Persistently(const std::function<FetchResult()>& fetch) {
    for (;;) {
        FetchResult result = fetch();
        if (result.kind != FetchResult::Kind::kNoAnswer || StopRequested()) return result;
        // The fetch has tried the page as often as it may: when the top page
        // answers, this page alone is missing (it is not asked again).
        if (AwaitMarketplace() != Reachability::kBack) return result;
    }
}

FetchResult JobContext::FetchItemPage(const std::string& address, PageLines& lines) {
    FetchResult result = Persistently([&] { return FetchPage(address, lines, false); });
    if (result.kind == FetchResult::Kind::kNoAnswer && !StopRequested()) {
        ++progress.ItemPagesUnanswered;
        CountUnansweredItemPage(progress.Watch);
    }
    return result;
}

void JobContext::StartPictures(std::vector<DownloadRequest> pictures) {
    pictures_ = std::move(pictures);
    if (pages.DownloadsAtOnce()) pages.StartDownloads(pictures_);
}

void JobContext::FinishPictures() {
    if (!pages.DownloadsAtOnce()) {
        // One at a time, none after a stop.
        for (const DownloadRequest& picture : pictures_) {
            if (StopRequested()) break;
            DownloadPicture(picture.address, picture.path);
        }
        pictures_.clear();
        return;
    }
    const std::vector<FetchResult> results = pages.FinishDownloads();
    for (size_t i = 0; i < results.size() && i < pictures_.size(); ++i) {
        CountPicture(results[i]);
    }
    pictures_.clear();
}

void JobContext::CountPicture(const FetchResult& result) {
    // A picture whose own name or place fails is one failed picture; a folder
    // or disk that fails would fail every picture after it, so the job ends.
    if (result.local_failure() && !result.file_alone_failed()) {
        FailWrite(result.error);
    } else if (result.complete) {
        ++progress.PicturesSaved;
    } else if (!StopRequested()) {
        ++progress.PicturesFailed;
    }
}

FetchResult JobContext::FetchListingPage(const std::string& address, PageLines& lines) {
    const auto fetch = [&] {
        FetchResult result = FetchPage(address, lines);
        ++listing_requested_;
        if (result.answered()) ++listing_answered_;
        return result;
    };
    // A job that has reached the marketplace before waits through an outage;
    // one that never reached it ends at once.
    if (listing_answered_ == 0) return fetch();
    return Persistently(fetch);
}

FetchResult JobContext::DownloadPicture(const std::string& address, const std::string& path) {
    FetchResult result = pages.DownloadFileTo(address, path);
    CountPicture(result);
    return result;
}

bool JobContext::WriteCsvLine(std::string_view line) {
    if (progress.JobResult == JobOutcome::kWriteFailed) return false;
    if (!csv.WriteLine(line)) {
        FailWrite("cannot write " + csv.path() + ": " + csv.Error());
        return false;
    }
    progress.JobResult = JobOutcome::kLinesWritten;
    ++progress.LinesWritten;
    return true;
}

void JobContext::FailWrite(const std::string& reason) {
    progress.JobResult = JobOutcome::kWriteFailed;
    progress.WriteError = reason;
    RequestStop();
}

void JobContext::SetWrittenBefore(const std::vector<std::string>& item_ids) {
    written_before_.clear();
    for (const std::string& id : item_ids) ++written_before_[id];
}

bool JobContext::SkipWrittenBefore(const std::string& item_id) {
    const auto found = written_before_.find(item_id);
    if (found == written_before_.end()) return false;
    if (--found->second == 0) written_before_.erase(found);
    return true;
}

namespace {

// The pauses between looks at a marketplace that does not answer: 5 s, then
// twice as long each time, at most 60 s.
constexpr std::chrono::milliseconds kFirstOutagePause{5000};
constexpr std::chrono::milliseconds kLongestOutagePause{60000};
// The status line counts the wait in steps of this.
constexpr std::chrono::milliseconds kOutageTick{1000};

}  // namespace

JobContext::Reachability JobContext::AwaitMarketplace() {
    const auto answers = [this] {
        PauseBeforeRequest();
        if (StopRequested()) return false;
        const FetchResult top = pages.FetchPageToFile(job.BaseAddress, job.PageFilePath);
        RequestEnded();
        if (top.local_failure()) FailWrite(top.error);
        return top.answered();
    };
    if (answers() || StopRequested()) return Reachability::kUp;

    const std::chrono::milliseconds limit = std::chrono::seconds(job.OutageWaitSeconds);
    std::chrono::milliseconds pause = kFirstOutagePause;
    std::chrono::milliseconds waited{0};
    progress.OutageWaitedMs = 0;
    host.ShowProgressText(job, progress);
    while (!StopRequested()) {
        if (waited >= limit) {
            progress.OutageEnded = true;
            progress.JobResult = JobOutcome::kUnreachable;
            RequestStop();
            break;
        }
        // Wait one pause (cut short by the limit), counting it up in the status line.
        const auto until = std::min(waited + pause, limit);
        while (waited < until && !StopRequested()) {
            const auto step = std::min(kOutageTick, until - waited);
            Wait(step);
            waited += step;
            progress.OutageWaitedMs = waited.count();
            host.ShowProgressText(job, progress);
        }
        if (StopRequested()) break;
        if (answers()) {
            progress.OutageWaitedMs = 0;
            return Reachability::kBack;
        }
        pause = std::min(pause * 2, kLongestOutagePause);
    }
    progress.OutageWaitedMs = 0;
    return Reachability::kGaveUp;
}

}  // namespace zelvo
