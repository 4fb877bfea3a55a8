#include "app/fetch_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/console_host.h"
#include "app/fetch_options.h"
#include "launch/job_outcome.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "web/text.h"

namespace zelvo {
namespace {

FetchOptions Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zelvo-fetch");
    const ParsedCommandLine parsed =
        ParseFetchCommandLine(static_cast<int>(args.size()), args.data());
    EXPECT_TRUE(parsed.options.has_value()) << parsed.output;
    return parsed.options.value_or(FetchOptions{});
}

TEST(FetchCommandLine, RefusesWhatItCannotRunAndDocumentsItself) {
    struct Case {
        std::vector<const char*> args;
        int exit_code;
    } cases[] = {
        {{}, 2},  // --out is required
        {{"--out", "x", "--order", "5"}, 2},
        {{"--out", "x", "--info", "3"}, 2},
        {{"--out", "x", "--no-such-flag"}, 2},
        {{"--out", "x", "--encoding", "utf-16"}, 2},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "zelvo-fetch");
        const ParsedCommandLine parsed =
            ParseFetchCommandLine(static_cast<int>(args.size()), args.data());
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.exit_code, c.exit_code);
    }
    const char* help[] = {"zelvo-fetch", "--help"};
    const std::string text = ParseFetchCommandLine(2, help).output;
    for (const char* word : {"--seller", "--category", "--images", "130", "unreachable"}) {
        if (std::string(word) == "unreachable") {
            EXPECT_NE(text.find("could not be reached"), std::string::npos);
        } else {
            EXPECT_NE(text.find(word), std::string::npos) << word;
        }
    }
}

TEST(FetchCommandLine, CollectsRepeatedCategories) {
    const FetchOptions o = Parse({"--out", "x", "--category", "5", "--category", "7", "--sale"});
    EXPECT_EQ(o.categories, (std::vector<long long>{5, 7}));
    EXPECT_TRUE(o.inputs.sale);
    EXPECT_FALSE(o.seller.has_value());
    EXPECT_EQ(o.inputs.encoding, CsvEncoding::kShiftJis);  // the default
}

MarketSettings Market(std::string base) {
    MarketSettings market;
    market.base_address = std::move(base);
    return market;
}

CategoryChoices Choices() {
    CategoryChoices choices;
    choices.top_names = {"全カテゴリ", "レディースファッション"};
    choices.top_code = 1001;
    choices.tree = {
        {100101, "トップス", {{10010101, "Tシャツ", {}}, {10010102, "ブラウス", {}}}},
        {100105, "バッグ", {{10010501, "トートバッグ", {}}}},
    };
    return choices;
}

TEST(BuildFetchJob, BuildsASearchJobAsTheWindowWould) {
    const FetchOptions o =
        Parse({"--out", "/tmp/list.txt", "--word", " バッグ ", "--price-min", "5000", "--price-max",
               "1000", "--order", "2", "--no-duty", "--top-category", "1", "--category", "10010501",
               "--category", "10010101"});
    const CategoryChoices choices = Choices();
    const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), &choices);
    ASSERT_TRUE(setup.job.has_value()) << setup.message;
    const RetrievalJob& job = *setup.job;
    EXPECT_EQ(job.CsvPath, "/tmp/list.txt.csv");
    EXPECT_EQ(job.PageFolder, "/data/db/");
    EXPECT_EQ(job.PageFilePath, "");  // the worker makes a file of its own there
    EXPECT_EQ(job.BaseAddress, "https://m.test/");
    EXPECT_EQ(job.Word, Sjis("バッグ"));
    EXPECT_EQ(job.PriceMin, "1000");  // swapped
    EXPECT_EQ(job.PriceMax, "5000");
    EXPECT_EQ(job.Order, 2);
    EXPECT_TRUE(job.Condition4);
    EXPECT_EQ(job.Category, 1);
    EXPECT_EQ(job.CategoryName, Sjis("レディースファッション"));
    // Looked up before the job starts: the worker never asks the database.
    EXPECT_EQ(job.TopCategoryCode, "1001");
    // Tree order, whatever the order on the command line.
    EXPECT_EQ(job.CategoryList, "1,4,");
    ASSERT_EQ(job.CategoryTree.size(), 5u);
    EXPECT_EQ(job.CategoryTree[4].Text, Sjis(" トートバッグ"));
    EXPECT_EQ(job.CategoryTree[4].Parent, 3);
    EXPECT_EQ(job.CategoryTree[3].Level, 0);
}

TEST(FetchCommandLine, NamesTheEncoding) {
    for (const auto& [name, encoding] :
         {std::pair{"shift-jis", CsvEncoding::kShiftJis}, std::pair{"utf-8", CsvEncoding::kUtf8},
          std::pair{"UTF-8", CsvEncoding::kUtf8}}) {
        const FetchOptions o = Parse({"--out", "x", "--encoding", name});
        EXPECT_EQ(o.inputs.encoding, encoding) << name;
        EXPECT_EQ(o.job_options_given, std::vector<std::string>{"--encoding"});
        const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), nullptr);
        ASSERT_TRUE(setup.job.has_value()) << setup.message;
        EXPECT_EQ(setup.job->Encoding, encoding);
    }
}

TEST(BuildFetchJob, RefusesInvalidInputWithTheWindowsMessages) {
    test::TempDir dir;
    const CategoryChoices choices = Choices();
    struct Case {
        std::vector<const char*> args;
        std::string message_start;
    } cases[] = {
        {{"--out", "x", "--seller", "https://www.zelvo.com/buyer/"},
         "出品者ID項目の入力が正しくありません。"},
        {{"--out", "x", "--seller", " "}, "出品者ID項目の入力されていません。"},
        {{"--out", "x", "--images", " "}, "商品画像の保存先が指定されていません。"},
        {{"--out", "x", "--images", "/no/such/folder"},
         "指定された商品画像保存フォルダが見つかりません。"},
        {{"--out", "x", "--top-category", "2"}, "--top-category 2"},
        {{"--out", "x", "--top-category", "1", "--category", "100101"}, "--category 100101"},
        {{"--out", "x", "--category", "10010101"}, "--category needs --top-category"},
    };
    for (const Case& c : cases) {
        const FetchJobSetup setup = BuildFetchJob(Parse(c.args), dir.path().string() + "/",
                                                  Market("https://m.test/"), &choices);
        EXPECT_FALSE(setup.job.has_value()) << c.message_start;
        EXPECT_EQ(setup.exit_code, kExitInvalidInput);
        EXPECT_EQ(setup.message.rfind(c.message_start, 0), 0u) << setup.message;
    }
}

TEST(BuildFetchJob, NamesThePictureFolderItCannotWriteTo) {
    test::TempDir dir;
    const std::string images = dir.File("pics");
    std::filesystem::create_directory(images);
    const FetchOptions o = Parse({"--out", "x", "--images", images.c_str()});
    const test::ReadOnlyRun run = test::RunWithReadOnlyFolder(images, [&]() -> std::string {
        const FetchJobSetup setup =
            BuildFetchJob(o, dir.path().string() + "/", Market("https://m.test/"), nullptr);
        if (setup.job || setup.exit_code != kExitInvalidInput) return "not refused";
        const std::string expected =
            "指定された商品画像保存フォルダに書き込むことができません。\n" + images + "/";
        return setup.message == expected ? std::string() : "message " + setup.message;
    });
    if (!run.ran) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failure, "");
}

TEST(BuildFetchJob, NormalisesTheSellerAndThePictureFolder) {
    test::TempDir dir;
    const std::string images = dir.path().string();
    const FetchOptions o =
        Parse({"--out", "x.CSV", "--seller", "https://www.zelvo.com/buyer/123456.html", "--info",
               "2", "--images", images.c_str()});
    const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), nullptr);
    ASSERT_TRUE(setup.job.has_value()) << setup.message;
    EXPECT_TRUE(setup.job->CheckSeller);
    EXPECT_EQ(setup.job->Seller, "123456");
    EXPECT_EQ(setup.job->Info, 2);
    EXPECT_EQ(setup.job->CsvPath, "x.CSV");
    EXPECT_TRUE(setup.job->CheckImage);
    EXPECT_EQ(setup.job->ImageDir, images + "/");
}

TEST(ConsoleHost, DrawsTheBarAndTheStatusLine) {
    test::TempDir dir;
    const std::string path = dir.File("err.txt");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ConsoleHost host(out, /*terminal=*/false);
    RetrievalJob job;
    JobProgress progress;
    progress.SearchCount = 5;
    host.ShowProgressReset(progress);
    host.ShowProgressStep(progress);
    progress.StatusCaption = Sjis("全カテゴリ");
    progress.ItemCurrent = 3;
    progress.ItemTotal = 80;
    host.ShowProgressText(job, progress);
    EXPECT_EQ(host.LastLine(), "[1/5] 全カテゴリ : 3/80件 取得中");
    host.NotifyJobEnd(progress);
    std::fclose(out);
    // Off a terminal only status updates print, one line each.
    EXPECT_EQ(test::ReadFileBytes(path), "[1/5] 全カテゴリ : 3/80件 取得中\n");
}

TEST(JobOutcome, MapsTheEndOfAJobToExitCodesAndMessages) {
    struct Case {
        int job_result;
        bool stopped;
        JobOutcome outcome;
        int exit_code;
    } cases[] = {
        {kJobResultLinesWritten, false, JobOutcome::kLinesWritten, 0},
        {kJobResultNothingFound, false, JobOutcome::kNothingFound, 1},
        {kJobResultUnreachable, false, JobOutcome::kUnreachable, 3},
        {kJobResultWriteFailed, false, JobOutcome::kWriteFailed, 4},
        {kJobResultWriteFailed, true, JobOutcome::kWriteFailed, 4},
        {kJobResultFailed, false, JobOutcome::kFailed, 5},
        {kJobResultFailed, true, JobOutcome::kFailed, 5},
        {kJobResultLinesWritten, true, JobOutcome::kStopped, 130},
    };
    for (const Case& c : cases) {
        JobProgress progress;
        progress.JobResult = c.job_result;
        const JobOutcome outcome = ClassifyOutcome(progress, c.stopped);
        EXPECT_EQ(outcome, c.outcome) << c.job_result;
        EXPECT_EQ(ExitCode(outcome), c.exit_code) << c.job_result;
    }
    JobProgress progress;
    progress.WriteError = "No space left on device";
    EXPECT_EQ(OutcomeMessage(JobOutcome::kWriteFailed, progress),
              "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。\n"
              "(No space left on device)");
    EXPECT_EQ(OutcomeMessage(JobOutcome::kNothingFound, progress),
              "該当する商品情報は見つかりませんでした。");
    EXPECT_EQ(OutcomeMessage(JobOutcome::kStopped, progress), "");
    progress.FailureText = "bad_alloc";
    EXPECT_EQ(OutcomeMessage(JobOutcome::kFailed, progress),
              "予期しないエラーにより取得を中止しました。\n(bad_alloc)");
    EXPECT_EQ(OutcomeMessage(JobOutcome::kUnreachable, progress),
              "サイトへのアクセスができませんでした。\n"
              "しばらく時間を置いてから再度実行してください。");

    progress.LinesWritten = 80;
    progress.ItemPagesUnanswered = 2;
    progress.PicturesSaved = 790;
    progress.PicturesFailed = 3;
    progress.ElapsedMs = 125400;
    EXPECT_EQ(JobSummary(progress),
              "80行書き込み、応答のない商品ページ 2件、画像 保存 790件・失敗 3件、所要時間 2:05");
}

}  // namespace
}  // namespace zelvo
