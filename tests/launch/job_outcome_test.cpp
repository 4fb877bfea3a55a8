// How a job whose pages seem to have changed ends: which outcomes it
// outranks, its exit code, its message and its summary.
#include "launch/job_outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

constexpr PageWatch kChanged{10, 10, 10, 10, 1, 0};
constexpr PageWatch kWhole{10, 1, 0, 0, 1, 0};

TEST(JobOutcome, ChangedPagesOutrankOnlyTheEndsOfAJobThatRanThrough) {
    struct Case {
        const char* name;
        int job_result;
        PageWatch watch;
        bool stopped;
        JobOutcome outcome;
    } cases[] = {
        {"lines, pages whole", kJobResultLinesWritten, kWhole, false, JobOutcome::kLinesWritten},
        {"lines, pages changed", kJobResultLinesWritten, kChanged, false,
         JobOutcome::kPagesChanged},
        {"nothing found, a blank listing",
         kJobResultNothingFound,
         {0, 0, 0, 0, 1, 1},
         false,
         JobOutcome::kPagesChanged},
        {"stopped", kJobResultLinesWritten, kChanged, true, JobOutcome::kStopped},
        {"write failure", kJobResultWriteFailed, kChanged, false, JobOutcome::kWriteFailed},
        {"unreachable", kJobResultUnreachable, kChanged, false, JobOutcome::kUnreachable},
    };
    for (const Case& c : cases) {
        JobProgress progress;
        progress.JobResult = c.job_result;
        progress.Watch = c.watch;
        EXPECT_EQ(ClassifyOutcome(progress, c.stopped), c.outcome) << c.name;
    }
    EXPECT_EQ(ExitCode(JobOutcome::kPagesChanged), 6);
}

TEST(JobOutcome, TheWarningSaysWhatTheWatchCounted) {
    JobProgress progress;
    progress.JobResult = kJobResultLinesWritten;
    progress.LinesWritten = 10;
    progress.Watch = kChanged;
    const std::string message = OutcomeMessage(JobOutcome::kPagesChanged, progress);
    EXPECT_EQ(message,
              "ページの形式が変わった可能性があります。取得結果を確認してください。\n"
              "(商品ページ 10件中 商品名なし 10件・価格なし 10件・出品者なし 10件、"
              "一覧ページ 1件中 件数も商品もないもの 0件)");
    EXPECT_NE(JobSummary(progress).find("、ページの形式が変わった可能性あり"), std::string::npos);

    progress.JobResult = kJobResultNothingFound;
    EXPECT_EQ(OutcomeMessage(JobOutcome::kPagesChanged, progress)
                  .rfind("該当する商品情報は見つかりませんでした。\nページの形式が", 0),
              0u);

    progress.Watch = kWhole;
    EXPECT_EQ(JobSummary(progress).find("ページの形式"), std::string::npos);
}

}  // namespace
}  // namespace zelvo
