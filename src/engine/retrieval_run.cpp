/*
 * Wires one retrieval job together: the fetcher takes its CA file and page interval from the job,
 * the crawls extract item pages, and the worker runs the job on the run's progress, fetcher and
 * crawls.
 */
#include "engine/retrieval_run.h"

#include "engine/item_extraction.h"

namespace zelvo {
namespace {

FetcherOptions JobFetcherOptions(const RetrievalJob& job) {
    FetcherOptions options;
    options.ca_file = job.CaFile;
    // The pause between pages holds between the tries of one page too.
    options.page_interval = std::chrono::milliseconds(job.RequestIntervalMs);
    return options;
}

}  // namespace

RetrievalRun::RetrievalRun(RetrievalJob job, JobHost& host)
    : fetcher_(JobFetcherOptions(job)), crawls_(ExtractItemPage) {
    worker_ = std::make_unique<RetrievalWorker>(std::move(job), progress_, host, fetcher_, crawls_);
    // This is set only after the worker exists, so that a stop request also aborts a transfer the
    // fetcher has under way.
    fetcher_.SetStopRequest(&worker_->Stop());
}

RetrievalRun::~RetrievalRun() {
    worker_->RequestStop();
    worker_->Join();
}

void RetrievalRun::Start() {
    started_ = true;
    worker_->Start();
}

}  // namespace zelvo
