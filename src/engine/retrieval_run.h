// One retrieval job with everything it owns: its progress, the fetcher that
// reaches the marketplace, the crawls and the worker thread. A front end hands
// it a job and a JobHost and never reaches inside.
#pragma once

#include <memory>
#include <string>

#include "engine/job_host.h"
#include "engine/marketplace_crawls.h"
#include "engine/retrieval_worker.h"
#include "web/page_fetcher.h"

namespace zelvo {

// Create, Start() once, RequestStop() from any thread; the host's
// NotifyJobEnd says the job has ended, after which Join() returns at once.
// Created and destroyed on one thread (the front end's).
class RetrievalRun {
public:
    // The fetcher trusts job.CaFile too; the worker pauses
    // job.RequestIntervalMs after each page. `host` must outlive the run.
    RetrievalRun(RetrievalJob job, JobHost& host);
    // Stops the job when it still runs and waits for its thread. The host's
    // notifications must not need this thread then (see WindowJob).
    ~RetrievalRun();
    RetrievalRun(const RetrievalRun&) = delete;
    RetrievalRun& operator=(const RetrievalRun&) = delete;

    void Start();
    bool Started() const { return started_; }
    // Any thread, any time: ends the job early and aborts a transfer under way.
    void RequestStop() { worker_->RequestStop(); }
    // True once the end report has been delivered.
    bool Finished() const { return worker_->Finished(); }
    // Waits for the worker's thread. Safe to call more than once.
    void Join() { worker_->Join(); }

    const RetrievalJob& Job() const { return worker_->Job(); }
    // Read inside the host's notifications, or after the end.
    const JobProgress& Progress() const { return progress_; }
    // Why the last request of the job failed, in English; only after the end.
    const std::string& LastFetchError() const { return fetcher_.LastError(); }

private:
    JobProgress progress_;
    PageFetcher fetcher_;
    MarketplaceCrawls crawls_;
    std::unique_ptr<RetrievalWorker> worker_;
    bool started_ = false;
};

}  // namespace zelvo
