#include "launch/job_outcome.h"

#include <cstdio>

#include "launch/launch_checks.h"
#include "web/exit_codes.h"

namespace zelvo {

JobOutcome ClassifyOutcome(const JobProgress& progress, bool stopped_by_user) {
    if (progress.JobResult == kJobResultWriteFailed) return JobOutcome::kWriteFailed;
    if (progress.JobResult == kJobResultFailed) return JobOutcome::kFailed;
    if (stopped_by_user) return JobOutcome::kStopped;
    if (progress.JobResult == kJobResultUnreachable) return JobOutcome::kUnreachable;
    if (PagesSeemChanged(progress.Watch)) return JobOutcome::kPagesChanged;
    if (progress.JobResult == kJobResultLinesWritten) return JobOutcome::kLinesWritten;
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
        case JobOutcome::kFailed:
            return kExitJobFailed;
        case JobOutcome::kPagesChanged:
            return kExitPagesChanged;
        case JobOutcome::kStopped:
            return kExitStopped;
    }
    return kExitNothingFound;
}

std::string OutcomeMessage(JobOutcome outcome, const JobProgress& progress) {
    static constexpr const char* kNothingFound = "該当する商品情報は見つかりませんでした。";
    switch (outcome) {
        case JobOutcome::kNothingFound:
            return kNothingFound;
        case JobOutcome::kPagesChanged: {
            std::string message = progress.JobResult == kJobResultLinesWritten
                                      ? std::string()
                                      : std::string(kNothingFound) + "\n";
            return message + kPagesChangedJa + "\n(" + PageWatchFindings(progress.Watch) + ")";
        }
        case JobOutcome::kUnreachable:
            return "サイトへのアクセスができませんでした。\n"
                   "しばらく時間を置いてから再度実行してください。";
        case JobOutcome::kWriteFailed: {
            std::string message(LaunchMessage(LaunchError::kCsvInUse));
            if (!progress.WriteError.empty()) message += "\n(" + progress.WriteError + ")";
            return message;
        }
        case JobOutcome::kFailed:
            return "予期しないエラーにより取得を中止しました。\n(" + progress.FailureText + ")";
        case JobOutcome::kLinesWritten:
        case JobOutcome::kStopped:
            return {};
    }
    return {};
}

std::string JobSummary(const JobProgress& progress) {
    const long long seconds = (progress.ElapsedMs + 500) / 1000;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld", seconds / 60, seconds % 60);
    std::string line = std::to_string(progress.LinesWritten) + "行書き込み";
    line += "、応答のない商品ページ " + std::to_string(progress.ItemPagesUnanswered) + "件";
    line += "、画像 保存 " + std::to_string(progress.PicturesSaved) + "件・失敗 " +
            std::to_string(progress.PicturesFailed) + "件";
    line += "、所要時間 " + std::string(elapsed);
    if (PagesSeemChanged(progress.Watch)) line += std::string("、") + kPagesChangedStatusJa;
    return line;
}

}  // namespace zelvo
