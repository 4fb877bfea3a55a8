#include "ui/window_job_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <thread>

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

WindowJob::WindowJob(RetrievalJob job, JobHost& window, JobLock lock)
    : lock_(std::move(lock)), host_(window), run_(std::move(job), host_) {}

WindowJob::~WindowJob() {
    if (run_.Started() && !run_.Finished()) {
        host_.Detach();
        run_.RequestStop();
        // A notification that was already on its way when the bridge was
        // detached still waits for this thread: deliver it (it does nothing).
        while (!run_.Finished()) {
            host_.DeliverWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    run_.Join();
}

}  // namespace zelvo
