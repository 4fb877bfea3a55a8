// The window's side of a running job: the bridge that carries the worker's
// notifications over to the window's thread, and everything one job owns.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "engine/job_host.h"
#include "engine/retrieval_run.h"
#include "launch/job_lock.h"

namespace zelvo {

// Runs each notification of the worker on the thread that created the bridge
// (the window's) and makes the worker wait until it has run there. The
// window's thread never waits for the worker, so the two cannot block each
// other; a message box open on the window's thread keeps serving the
// notifications through its own event loop.
class WindowJobHost final : public JobHost {
public:
    // `target` is called on the creating thread only.
    explicit WindowJobHost(JobHost& target) : target_(target) {}

    void ShowProgressReset(const JobProgress& progress) override;
    void ShowProgressStep(const JobProgress& progress) override;
    void ShowProgressText(const RetrievalJob& job, const JobProgress& progress) override;
    void NotifyJobEnd(const JobProgress& progress) override;

    // Creating thread: from now on every notification returns at once without
    // reaching the target (the window is going away).
    void Detach() { detached_.store(true); }
    // Creating thread: runs the notifications that are waiting for it now.
    void DeliverWaiting();

private:
    void Run(const std::function<void()>& call);

    JobHost& target_;
    QObject context_;  // lives on the creating thread; notifications are queued to it
    std::atomic<bool> detached_{false};
};

// One job started from the window: the engine's run, the bridge it reports
// through and the lock on its CSV file, released once the run is over.
// Created and destroyed on the window's thread.
class WindowJob {
public:
    WindowJob(RetrievalJob job, JobHost& window, JobLock lock = {});
    // Normally the worker has ended already. Otherwise (the window is torn
    // down during a job) the job is stopped, and its notifications are
    // dropped while this waits for its thread.
    ~WindowJob();
    WindowJob(const WindowJob&) = delete;
    WindowJob& operator=(const WindowJob&) = delete;

    void Start() { run_.Start(); }
    void RequestStop() { run_.RequestStop(); }
    // Called from the window's NotifyJobEnd: the worker sends nothing after it.
    void MarkEndReported() { end_reported_ = true; }
    // The job counts as running until its end report has arrived.
    bool EndReported() const { return end_reported_; }
    // Only after the end report: waits for the worker's thread, which has
    // nothing left to do but return.
    void Join() { run_.Join(); }

    const JobProgress& Progress() const { return run_.Progress(); }
    const RetrievalJob& Job() const { return run_.Job(); }

private:
    // Declared before the run, so that they outlive it: no other job may take
    // the file until the run has left its files as they stay, and the worker
    // calls the bridge.
    JobLock lock_;
    WindowJobHost host_;
    RetrievalRun run_;
    bool end_reported_ = false;
};

}  // namespace zelvo
