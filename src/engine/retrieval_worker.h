// Runs one retrieval job on its own thread.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "engine/job_context.h"
#include "engine/job_crawls.h"
#include "text/user_defined_codes.h"
#include "web/page_file.h"

namespace zelvo {

// One job from start to end report:
//   Execute: JobRunning, the job's own page file created, RunJob, the page
//            file removed (also after an unexpected error, which ends the
//            job as JobOutcome::kFailed), JobRunning false, stop requested,
//            NotifyJobEnd.
//   RunJob:  CSV opened with its header, then the seller crawls or up to five
//            category searches, then the CSV closed (after a stop too: the
//            lines written stay).
// Its owner (RetrievalRun, or a test) hands the stop request to the fetcher,
// calls Start(), may call RequestStop() from any thread, and joins it after
// NotifyJobEnd.
class RetrievalWorker {
public:
    // The references must outlive the worker. `pause` (the wait of
    // job.RequestIntervalMs after each page) defaults to a real sleep that a
    // stop request cuts short.
    RetrievalWorker(RetrievalJob job, JobProgress& progress, JobHost& host, PageSource& pages,
                    JobCrawls& crawls, Pause pause = {});
    // Requests a stop and waits for the thread. Must not run on the worker's
    // own thread (not from inside a notification).
    ~RetrievalWorker();
    RetrievalWorker(const RetrievalWorker&) = delete;
    RetrievalWorker& operator=(const RetrievalWorker&) = delete;

    // Starts Execute on a new thread. Call once.
    void Start();
    // Waits until the thread has ended. Safe to call more than once.
    void Join();
    // Any thread, any time; only ends work early.
    void RequestStop() {
        stopped_from_outside_.store(true);
        stop_.Request();
    }
    bool StopRequested() const { return stop_.Requested(); }
    // True once the end report has been delivered; Join() then returns at once.
    bool Finished() const { return finished_.load(); }
    // For the fetcher, so that a stop also aborts a transfer under way.
    const StopRequest& Stop() const { return stop_; }

    const RetrievalJob& Job() const { return job_; }

    // The thread body; tests may run it on their own thread instead of Start().
    void Execute();

private:
    void ReserveInputCodes(UserDefinedCodes& codes) const;
    // Creates the job's own page file in job.PageFolder; false after a
    // failure, which ends the job as a write failure.
    bool OpenPageFile(JobContext& context, std::optional<PageFile>& page_file);
    void Fail(JobContext& context, const char* what);
    bool OpenCsv(JobContext& context);
    bool WriteWhole(const std::string& path, std::string_view bytes, JobContext& context);
    void FinishFiles(JobContext& context);
    void RunJob(JobContext& context);
    void RunSearches(JobContext& context);

    RetrievalJob job_;
    JobProgress& progress_;
    JobHost& host_;
    PageSource& pages_;
    JobCrawls& crawls_;
    StopRequest stop_;
    Pause pause_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopped_from_outside_{false};
    bool settings_saved_ = false;  // the job has its ".part" and ".job" files
    std::thread thread_;
};

}  // namespace zelvo
