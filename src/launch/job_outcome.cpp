#include "launch/job_outcome.h"

#include <cstdio>

#include "settings/exit_codes.h"

namespace zelvo {

JobOutcome ClassifyOutcome(const JobProgress& progress, bool stopped_by_user) {
    const JobOutcome recorded = progress.JobResult;
    if (recorded == JobOutcome::kWriteFailed || recorded == JobOutcome::kFailed) return recorded;
    if (stopped_by_user) return JobOutcome::kStopped;
    if (recorded == JobOutcome::kUnreachable) return recorded;
    if (PagesSeemChanged(progress.Watch)) return JobOutcome::kPagesChanged;
    return recorded == JobOutcome::kLinesWritten ? recorded : JobOutcome::kNothingFound;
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

namespace {

// What a job that did not run to its end left for a resume; empty when it left
// nothing. The window resumes a job when its file is chosen again.
std::string ResumeNote(const JobProgress& progress) {
    if (!progress.Resumable) return {};
    std::string note;
    if (const int lines = progress.LinesWritten + progress.LinesResumed; lines > 0) {
        note = "書き込んだ" + std::to_string(lines) + "行は保存されています。";
    }
    return note + "同じファイルを保存先に選ぶと、続きから再開できます。";
}

// `message`, then the resume note on a line of its own when there is one.
std::string WithResumeNote(std::string message, const JobProgress& progress) {
    if (const std::string note = ResumeNote(progress); !note.empty()) {
        if (!message.empty()) message += "\n";
        message += note;
    }
    return message;
}

}  // namespace

std::string OutcomeMessage(JobOutcome outcome, const JobProgress& progress) {
    static constexpr const char* kNothingFound = "該当する商品情報は見つかりませんでした。";
    switch (outcome) {
        case JobOutcome::kNothingFound:
            return kNothingFound;
        case JobOutcome::kPagesChanged: {
            std::string message = progress.JobResult == JobOutcome::kLinesWritten
                                      ? std::string()
                                      : std::string(kNothingFound) + "\n";
            return message + kPagesChangedJa + "\n(" + PageWatchFindings(progress.Watch) + ")";
        }
        case JobOutcome::kUnreachable:
            // After an outage longer than the job waits: what it wrote is kept.
            return WithResumeNote(
                "サイトへのアクセスができませんでした。\n"
                "しばらく時間を置いてから再度実行してください。",
                progress);
        case JobOutcome::kWriteFailed: {
            // The engine's text names the file and gives the system's reason.
            std::string message = "ファイルに書き込むことができなかったため、取得を中止しました。";
            if (!progress.WriteError.empty()) message += "\n(" + progress.WriteError + ")";
            return WithResumeNote(std::move(message), progress);
        }
        case JobOutcome::kFailed:
            return WithResumeNote(
                "予期しないエラーにより取得を中止しました。\n(" + progress.FailureText + ")",
                progress);
        case JobOutcome::kStopped:
            // Nothing to say when the stop left nothing to resume.
            return progress.Resumable ? WithResumeNote("取得を中断しました。", progress)
                                      : std::string();
        case JobOutcome::kLinesWritten:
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
