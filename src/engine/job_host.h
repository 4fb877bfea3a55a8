// How the worker reaches its front end.
#pragma once

#include "engine/retrieval_job.h"

namespace zelvo {

// Every call is made on the worker thread and must not return before the
// front end has carried it out (the window runs it on its own thread and
// waits). Inside a call the front end may read the job and the progress; it
// may write only what the call names.
class JobHost {
public:
    virtual ~JobHost() = default;

    // Progress bar at 0 of progress.SearchCount, step 1.
    virtual void ShowProgressReset(const JobProgress& progress) = 0;
    // Progress bar one step on.
    virtual void ShowProgressStep(const JobProgress& progress) = 0;
    // Status line: ComposeProgressText(job, progress).
    virtual void ShowProgressText(const RetrievalJob& job, const JobProgress& progress) = 0;
    // The job has ended; progress.JobRunning is false and JobResult final.
    virtual void NotifyJobEnd(const JobProgress& progress) = 0;
};

}  // namespace zelvo
