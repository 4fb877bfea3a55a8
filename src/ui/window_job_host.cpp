#include "ui/window_job_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <thread>

#include "engine/item_extraction.h"

namespace zelvo {

void WindowJobHost::Run(const std::function<void()>& call) {
    if (detached_.load()) return;
    if (QThread::currentThread() == context_.thread()) {
        call();
        return;
    }
    // Checked again on arrival: the window may have detached while the call waited.
    QMetaObject::invokeMethod(
        &context_,
        [this, &call] {
            if (!detached_.load()) call();
        },
        Qt::BlockingQueuedConnection);
}

void WindowJobHost::DeliverWaiting() {
    QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
}

void WindowJobHost::ReadTopCategoryCode(const RetrievalJob& job, JobProgress& progress) {
    Run([&] { target_.ReadTopCategoryCode(job, progress); });
}

void WindowJobHost::ShowProgressReset(const JobProgress& progress) {
    Run([&] { target_.ShowProgressReset(progress); });
}

void WindowJobHost::ShowProgressStep(const JobProgress& progress) {
    Run([&] { target_.ShowProgressStep(progress); });
}

void WindowJobHost::ShowProgressText(const RetrievalJob& job, const JobProgress& progress) {
    Run([&] { target_.ShowProgressText(job, progress); });
}

void WindowJobHost::NotifyJobEnd(const JobProgress& progress) {
    Run([&] { target_.NotifyJobEnd(progress); });
}

namespace {

FetcherOptions JobFetcherOptions(const std::string& ca_file) {
    FetcherOptions options;
    options.ca_file = ca_file;
    return options;
}

}  // namespace

WindowJob::WindowJob(RetrievalJob job, const std::string& ca_file,
                     std::chrono::milliseconds interval, JobHost& window)
    : fetcher_(JobFetcherOptions(ca_file)), crawls_(ExtractItemPage), host_(window) {
    worker_ = std::make_unique<RetrievalWorker>(std::move(job), progress_, host_, fetcher_, crawls_,
                                                Pause{}, interval);
    // A stop also aborts a transfer under way.
    fetcher_.SetStopFlag(&worker_->StopFlag());
}

WindowJob::~WindowJob() {
    if (started_ && !worker_->Finished()) {
        host_.Detach();
        worker_->RequestStop();
        // A notification that was already on its way when the bridge was
        // detached still waits for this thread: deliver it (it does nothing).
        while (!worker_->Finished()) {
            host_.DeliverWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    worker_->Join();
}

}  // namespace zelvo
