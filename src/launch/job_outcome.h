// How a finished job ended, as both front ends report it.
#pragma once

#include <string>
#include <string_view>

#include "engine/retrieval_job.h"
#include "settings/exit_codes.h"

namespace zelvo {

// The outcome of the job whose end `progress` holds: what the worker recorded,
// or that the user stopped it, or that its pages seem to have changed. A write
// failure or an unexpected error outranks a stop: the file then holds less
// than it should.
JobOutcome ClassifyOutcome(const JobProgress& progress, bool stopped_by_user);

// The headless program's exit code: 0, 1, 3, 4, 5, 6 or 130.
int ExitCode(JobOutcome outcome);

// The window's message for the outcome (UTF-8); empty when there is none to
// show (products written; stopped before anything could be resumed). A job
// that ended early and can be resumed (a stop, a write failure, an unexpected
// error, an outage longer than the job waits) says that the lines written are
// kept and that choosing the same file again finishes it.
std::string OutcomeMessage(JobOutcome outcome, const JobProgress& progress);

// One line on what the job did (UTF-8): lines written, product pages without
// an answer, pictures saved and failed, time taken; and a word of warning when
// the pages seem to have changed.
std::string JobSummary(const JobProgress& progress);

}  // namespace zelvo
