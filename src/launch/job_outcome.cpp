#include "launch/job_outcome.h"

#include "launch/launch_checks.h"
#include "web/exit_codes.h"

namespace zelvo {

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
            return kExitLinesWritten;
        case JobOutcome::kNothingFound:
            return kExitNothingFound;
        case JobOutcome::kUnreachable:
            return kExitUnreachable;
        case JobOutcome::kWriteFailed:
            return kExitWriteFailed;
        case JobOutcome::kStopped:
            return kExitStopped;
    }
    return kExitNothingFound;
}

std::string OutcomeMessage(JobOutcome outcome, const JobProgress& progress) {
    switch (outcome) {
        case JobOutcome::kNothingFound:
            return "該当する商品情報は見つかりませんでした。";
        case JobOutcome::kUnreachable:
            return "サイトへのアクセスができませんでした。\n"
                   "しばらく時間を置いてから再度実行してください。";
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
