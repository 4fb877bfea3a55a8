// What every step of a running job works with.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/csv_file.h"
#include "engine/job_host.h"
#include "engine/product_record.h"
#include "engine/retrieval_job.h"
#include "platform/stop_request.h"
#include "text/page_lines.h"
#include "web/page_source.h"

namespace zelvo {

// The wait after each page, injected so that tests run at full speed; the
// real one is the job's StopRequest::Pause.
using Pause = std::function<void(std::chrono::milliseconds)>;
// The time the page pause is counted with, injected so that tests see exact
// pauses; empty: std::chrono::steady_clock.
using PauseClock = std::function<std::chrono::steady_clock::time_point()>;

// Owned by the worker for the length of one job; used on the worker thread only.
class JobContext {
public:
    JobContext(const RetrievalJob& job, JobProgress& progress, JobHost& host, PageSource& pages,
               CsvFile& csv, StopRequest& stop, Pause pause, PauseClock clock = {})
        : job(job),
          progress(progress),
          host(host),
          pages(pages),
          csv(csv),
          stop_(stop),
          pause_(std::move(pause)),
          clock_(std::move(clock)),
          page_interval_(job.RequestIntervalMs) {}

    const RetrievalJob& job;
    JobProgress& progress;
    JobHost& host;
    PageSource& pages;
    CsvFile& csv;

    // The stop request: set by the user, or by the job itself once the CSV
    // can no longer be written.
    bool StopRequested() const { return stop_.Requested(); }
    void RequestStop() { stop_.Request(); }
    const StopRequest& Stop() const { return stop_; }

    // The worker's page protocol: fetch `address` into the job's page file,
    // wait the page interval, then read the page back (no lines unless the
    // marketplace answered). A page file that cannot be written ends the job
    // as a write failure. Returns the fetch's result. Like every request to
    // the marketplace, the fetch first waits what is left of the pause after
    // the previous answer.
    // `pause` false: the caller waits the page interval itself (a product
    // page, whose pictures download during that wait).
    FetchResult FetchPage(const std::string& address, PageLines& lines, bool pause = true);
    // The same for a product page, without the pause (the caller waits it
    // while the product's pictures download): without an answer, an outage is
    // waited through (AwaitMarketplace) and the page fetched again; a page
    // that alone gets no answer (the top page answers) is counted in
    // ItemPagesUnanswered and by the page watch.
    FetchResult FetchItemPage(const std::string& address, PageLines& lines);

    // Starts downloading a product's pictures; FinishPictures waits for them
    // and counts each as saved or failed. Pictures come from a picture host:
    // one without an answer is a failed picture (never a reason to ask the
    // marketplace whether it is down). A picture whose own file fails (its
    // name, a folder in its place) is a failed picture; one whose folder or
    // disk fails ends the job as a write failure.
    void StartPictures(std::vector<DownloadRequest> pictures);
    void FinishPictures();
    // The same for a listing page (search results, seller pages), which also
    // counts towards telling an unreachable marketplace from an empty result.
    // Once a listing page has answered, an outage is waited through
    // (AwaitMarketplace) and the page fetched again; when the top page
    // answers, the listing page alone is missing.
    FetchResult FetchListingPage(const std::string& address, PageLines& lines);
    // Downloads a picture and counts it as saved or failed, with the rules of
    // FinishPictures.
    FetchResult DownloadPicture(const std::string& address, const std::string& path);

    // Appends one line to the CSV and marks the job as having written one.
    // On a failed write the job records the failure and stops; returns false.
    bool WriteCsvLine(std::string_view line);
    bool WriteProductLine(const ProductRecord& record) {
        return WriteCsvLine(ComposeProductLine(record));
    }

    // The page pause, counted from the moment the last page's answer ended:
    // the work on the page (reading it, its line) happens inside the pause,
    // and the next request still leaves the marketplace the whole interval.
    void Wait() { Wait(PauseLeft()); }
    void Wait(std::chrono::milliseconds duration) {
        if (duration.count() <= 0) return;
        if (pause_) pause_(duration);
        waited_since_answer_ += duration;
    }

    // A resumed job: the item IDs of the lines an earlier run wrote.
    void SetWrittenBefore(const std::vector<std::string>& item_ids);
    // True, once for each line an earlier run wrote for `item_id`: the
    // product is skipped (neither fetched nor written again).
    bool SkipWrittenBefore(const std::string& item_id);

    // After a product page got no answer: asks the marketplace's top page
    // (after the pause, as every request).
    // kUp when it answers (the page alone is missing); otherwise waits for
    // the marketplace with growing pauses, showing the wait in the status
    // line, until it answers again (kBack: fetch the product again), a stop
    // is requested, or job.OutageWaitSeconds have passed (kGaveUp: the job
    // ends as unreachable and can be resumed).
    enum class Reachability { kUp, kBack, kGaveUp };
    Reachability AwaitMarketplace();

    int ListingPagesRequested() const { return listing_requested_; }
    int ListingPagesAnswered() const { return listing_answered_; }

    // Records that a file of the job could not be created or written, and
    // stops the job.
    void FailWrite(const std::string& reason);

private:
    StopRequest& stop_;
    Pause pause_;
    PauseClock clock_;
    std::chrono::milliseconds page_interval_;
    // When the last request to the marketplace ended (none yet: the whole
    // pause), and how long the job has waited since then: the time since an
    // answer is at least the time waited since it, whatever the clock says.
    std::optional<std::chrono::steady_clock::time_point> answer_ended_;
    std::chrono::milliseconds waited_since_answer_{0};
    int listing_requested_ = 0;
    int listing_answered_ = 0;
    std::unordered_map<std::string, int> written_before_;
    std::vector<DownloadRequest> pictures_;  // the batch under way

    // Runs `fetch` again after an outage until it gets an answer, a stop, or
    // the wait ends; a look at the top page that answers ends it too (the
    // page alone is missing). Returns its last result.
    FetchResult Persistently(const std::function<FetchResult()>& fetch);
    std::chrono::steady_clock::time_point Now() const {
        return clock_ ? clock_() : std::chrono::steady_clock::now();
    }
    // What is left of the page pause after the last answer.
    std::chrono::milliseconds PauseLeft() const;
    // Before a request to the marketplace: waits what is left of the pause
    // after the previous one (nothing before the first).
    void PauseBeforeRequest() {
        if (answer_ended_) Wait(PauseLeft());
    }
    // After a request to the marketplace, answered or not.
    void RequestEnded() {
        answer_ended_ = Now();
        waited_since_answer_ = std::chrono::milliseconds(0);
    }
    void CountPicture(const FetchResult& result);
};

}  // namespace zelvo
