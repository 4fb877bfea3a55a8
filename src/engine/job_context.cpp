#include "engine/job_context.h"

#include <algorithm>

namespace zelvo {

FetchResult JobContext::FetchPage(const std::string& address, PageLines& lines, bool pause) {
    FetchResult result = pages.FetchPageToFile(address, job.PageFilePath);
    answer_ended_ = Now();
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
    const auto left = page_interval_ - (Now() - *answer_ended_);
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                    std::chrono::milliseconds(0));
}

FetchResult JobContext::Persistently(const std::function<FetchResult()>& fetch) {
    bool asked_again = false;
    for (;;) {
        FetchResult result = fetch();
        if (result.kind != FetchResult::Kind::kNoAnswer || StopRequested()) return result;
        const Reachability reach = AwaitMarketplace();
        if (reach == Reachability::kBack) continue;
        // The top page answers: once more, in case the marketplace came back
        // while this one was being tried; after that it is this page's trouble.
        if (reach == Reachability::kUp && !asked_again && !StopRequested()) {
            asked_again = true;
            continue;
        }
        return result;
    }
}

FetchResult JobContext::FetchItemPage(const std::string& address, PageLines& lines) {
    FetchResult result = Persistently([&] { return FetchPage(address, lines, false); });
    if (result.kind == FetchResult::Kind::kNoAnswer && !StopRequested()) {
        ++progress.ItemPagesUnanswered;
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
        const FetchResult& result = results[i];
        if (result.kind == FetchResult::Kind::kNoAnswer && !StopRequested()) {
            // Perhaps the marketplace is down: the one-at-a-time way waits it out.
            DownloadPicture(pictures_[i].address, pictures_[i].path);
        } else {
            CountPicture(result);
        }
    }
    pictures_.clear();
}

void JobContext::CountPicture(const FetchResult& result) {
    if (result.local_failure()) {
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
    FetchResult result = Persistently([&] { return pages.DownloadFileTo(address, path); });
    CountPicture(result);
    return result;
}

bool JobContext::WriteCsvLine(std::string_view line) {
    if (progress.JobResult == kJobResultWriteFailed) return false;
    if (!csv.WriteLine(line)) {
        FailWrite("cannot write " + csv.path() + ": " + csv.Error());
        return false;
    }
    progress.JobResult = kJobResultLinesWritten;
    ++progress.LinesWritten;
    return true;
}

void JobContext::FailWrite(const std::string& reason) {
    progress.JobResult = kJobResultWriteFailed;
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
        const FetchResult top = pages.FetchPageToFile(job.BaseAddress, job.PageFilePath);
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
            progress.JobResult = kJobResultUnreachable;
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
