/*
 * Turns a job's end state into one outcome, then into an exit code and a message for the user;
 * ClassifyOutcome comes first, and ExitCode and OutcomeMessage each take its result.
 */
#include "engine/job_outcome.h"

#include "engine/launch_checks.h"

namespace zelvo {

// A failed write is reported even after a user stop, and a stop is reported even when lines were
// written; any other JobResult counts as nothing found.
JobOutcome ClassifyOutcome(const JobProgress& progress, bool stopped_by_user) {
    if (progress.JobResult == kJobResultWriteFailed) return JobOutcome::kWriteFailed;
    if (stopped_by_user) return JobOutcome::kStopped;
    if (progress.JobResult == kJobResultLinesWritten) return JobOutcome::kLinesWritten;
    if (progress.JobResult == kJobResultUnreachable) return JobOutcome::kUnreachable;
    return JobOutcome::kNothingFound;
}

int ExitCode(JobOutcome outcome) {
    switch (outcome) {
        case JobOutcome::kLinesWritten:
            return 0;
        case JobOutcome::kNothingFound:
            return 1;
        case JobOutcome::kUnreachable:
            return 3;
        case JobOutcome::kWriteFailed:
            return 4;
        case JobOutcome::kStopped:
            return 130;
    }
    // Reached only for a value that no case names, which gets the nothing-found code.
    return 1;
}

std::string OutcomeMessage(JobOutcome outcome, const JobProgress& progress) {
    switch (outcome) {
        case JobOutcome::kNothingFound:
            return "該当する商品情報は見つかりませんでした。";
        case JobOutcome::kUnreachable:
            return "サイトへのアクセスができませんでした。\n"
                   "インターネットへの接続を確認してください。";
        // The CSV-in-use launch message, followed by the system's reason in brackets when one was
        // kept.
        case JobOutcome::kWriteFailed: {
            std::string message(LaunchMessage(LaunchError::kCsvInUse));
            if (!progress.WriteError.empty()) message += "\n(" + progress.WriteError + ")";
            return message;
        }
        case JobOutcome::kLinesWritten:
        case JobOutcome::kStopped:
            return {};
    }
    return {};
}

}  // namespace zelvo
