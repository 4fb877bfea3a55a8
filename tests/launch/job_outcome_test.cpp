// How a job whose pages seem to have changed ends: which outcomes it
// outranks, its exit code, its message and its summary; and what the window
// says of a job that ended early.
#include "launch/job_outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

// kChanged has every product page without name, price and seller, shown below as 10 of 10 each;
// kWhole has one page of ten without a name, and no case treats it as changed.
constexpr PageWatch kChanged{10, 10, 10, 10, 1, 0};
constexpr PageWatch kWhole{10, 1, 0, 0, 1, 0};

// Changed pages replace lines written or nothing found, but a stop, a write failure and an
// unreachable site keep their own outcome even with kChanged; a blank listing page with no product
// pages also counts as changed.
TEST(JobOutcome, ChangedPagesOutrankOnlyTheEndsOfAJobThatRanThrough) {
    struct Case {
        const char* name;
        JobOutcome job_result;
        PageWatch watch;
        bool stopped;
        JobOutcome outcome;
    } cases[] = {
        {"lines, pages whole", JobOutcome::kLinesWritten, kWhole, false, JobOutcome::kLinesWritten},
        {"lines, pages changed", JobOutcome::kLinesWritten, kChanged, false,
         JobOutcome::kPagesChanged},
        {"nothing found, a blank listing",
         JobOutcome::kNothingFound,
         {0, 0, 0, 0, 1, 1},
         false,
         JobOutcome::kPagesChanged},
        {"stopped", JobOutcome::kLinesWritten, kChanged, true, JobOutcome::kStopped},
        {"write failure", JobOutcome::kWriteFailed, kChanged, false, JobOutcome::kWriteFailed},
        {"unreachable", JobOutcome::kUnreachable, kChanged, false, JobOutcome::kUnreachable},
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
    progress.JobResult = JobOutcome::kLinesWritten;
    progress.LinesWritten = 10;
    progress.Watch = kChanged;
    // The warning is a fixed notice, then the counts from the watch in parentheses, product pages
    // first and listing pages after.
    const std::string message = OutcomeMessage(JobOutcome::kPagesChanged, progress);
    EXPECT_EQ(message,
              "ページの形式が変わった可能性があります。取得結果を確認してください。\n"
              "(商品ページ 10件中 商品名なし 10件・価格なし 10件・出品者なし 10件、"
              "一覧ページ 1件中 件数も商品もないもの 0件)");
    EXPECT_NE(JobSummary(progress).find("、ページの形式が変わった可能性あり"), std::string::npos);

    // With nothing found, the warning follows the nothing-found sentence; rfind at position 0
    // checks that the message starts with both.
    progress.JobResult = JobOutcome::kNothingFound;
    EXPECT_EQ(OutcomeMessage(JobOutcome::kPagesChanged, progress)
                  .rfind("該当する商品情報は見つかりませんでした。\nページの形式が", 0),
              0u);

    // The summary adds the page-format clause only when the watch shows a change, so kWhole leaves
    // it out.
    progress.Watch = kWhole;
    EXPECT_EQ(JobSummary(progress).find("ページの形式"), std::string::npos);
}

// A write failure names its cause, not a file in use; a job that ended early
// says what it kept and how to finish it, once there is something to resume.
TEST(JobOutcome, AnEarlyEndSaysWhatItKeptAndHowToResume) {
    const std::string resume = "同じファイルを保存先に選ぶと、続きから再開できます。";
    const std::string unreachable =
        "サイトへのアクセスができませんでした。\nしばらく時間を置いてから再度実行してください。";
    const std::string write_failed =
        "ファイルに書き込むことができなかったため、取得を中止しました。\n"
        "(cannot create /pics/A1_01.jpg.part-12-abcdef: No space left on device)";
    struct Case {
        const char* name;
        JobOutcome outcome;
        bool resumable;
        int lines;
        int lines_resumed;
        std::string message;
    } cases[] = {
        {"write failure before the settings were saved", JobOutcome::kWriteFailed, false, 0, 0,
         write_failed},
        {"write failure with lines", JobOutcome::kWriteFailed, true, 11, 0,
         write_failed + "\n書き込んだ11行は保存されています。" + resume},
        {"outage longer than the job waits", JobOutcome::kUnreachable, true, 3, 4,
         unreachable + "\n書き込んだ7行は保存されています。" + resume},
        {"never reached the marketplace", JobOutcome::kUnreachable, false, 0, 0, unreachable},
        {"unexpected error before any line", JobOutcome::kFailed, true, 0, 0,
         "予期しないエラーにより取得を中止しました。\n(bad_alloc)\n" + resume},
        {"stopped with lines", JobOutcome::kStopped, true, 5, 0,
         "取得を中断しました。\n書き込んだ5行は保存されています。" + resume},
        {"stopped before the job could start", JobOutcome::kStopped, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        JobProgress progress;
        // Both error texts are set in every case, yet only the outcome that owns one shows it: a
        // write failure its WriteError, an unexpected error its FailureText in parentheses.
        progress.WriteError =
            "cannot create /pics/A1_01.jpg.part-12-abcdef: No space left on device";
        progress.FailureText = "bad_alloc";
        progress.Resumable = c.resumable;
        progress.LinesWritten = c.lines;
        progress.LinesResumed = c.lines_resumed;
        // The kept-lines sentence counts LinesWritten plus LinesResumed, 3 + 4 = 7 for the outage,
        // and appears only when the sum is above zero. The resume hint needs Resumable and follows
        // the count on the same line, or stands on its own line without one. A stop with neither
        // gives an empty message.
        EXPECT_EQ(OutcomeMessage(c.outcome, progress), c.message) << c.name;
    }
}

}  // namespace
}  // namespace zelvo
