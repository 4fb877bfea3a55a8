#include "engine/retrieval_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/csv_file.h"
#include "engine/fakes.h"
#include "engine/job_settings.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

using test::FakePages;
using test::RecordingHost;

// Records what the driver asks for; each crawl fetches one listing page and
// runs the test's hook, through which it can write lines or stop the job.
class FakeCrawls : public JobCrawls {
public:
    void CrawlSellerItems(JobContext& context) override { Crawl(context, "items"); }
    void CrawlSellerSales(JobContext& context) override { Crawl(context, "sales"); }
    std::string BuildSearchAddress(JobContext&, int category_index) override {
        calls.push_back("build " + std::to_string(category_index));
        return "r/" + std::to_string(category_index);
    }
    void CrawlSearchResults(JobContext& context, const std::string& address) override {
        Crawl(context, "search " + address);
    }

    std::vector<std::string> calls;
    std::vector<std::string> captions;
    std::function<void(JobContext&, int crawl_number)> hook;

private:
    void Crawl(JobContext& context, const std::string& name) {
        if (context.StopRequested()) {
            calls.push_back(name + " (stopped)");
            return;
        }
        calls.push_back(name);
        captions.push_back(Cp932ToUtf8(context.progress.StatusCaption));
        PageLines lines;
        context.FetchListingPage(context.job.BaseAddress + "listing", lines);
        if (hook) hook(context, static_cast<int>(calls.size()));
    }
};

class RetrievalWorkerTest : public ::testing::Test {
protected:
    RetrievalWorkerTest() {
        job.CsvPath = dir.File("out.csv");
        job.PageFilePath = dir.File("tmp.dat");
        job.BaseAddress = "http://127.0.0.1:1/";
    }

    // Runs the job on its own thread to its end report.
    void Run() {
        RetrievalWorker worker(job, progress, host, pages, crawls, [](auto) {});
        worker_ = &worker;
        worker.Start();
        worker.Join();
        worker_ = nullptr;
    }

    std::string Csv() const { return test::ReadFileBytes(job.CsvPath); }

    test::TempDir dir;
    RetrievalJob job;
    JobProgress progress;
    RecordingHost host;
    FakePages pages;
    FakeCrawls crawls;
    RetrievalWorker* worker_ = nullptr;
};

// Nothing found: no CSV file is made (an existing one would stay as it was),
// and nothing of the job is left beside it.
TEST_F(RetrievalWorkerTest, JobThatFindsNothingLeavesNoFile) {
    Run();
    EXPECT_FALSE(std::filesystem::exists(job.CsvPath));
    EXPECT_FALSE(std::filesystem::exists(PartialCsvPath(job.CsvPath)));
    EXPECT_FALSE(std::filesystem::exists(JobSettingsPath(job.CsvPath)));
    EXPECT_EQ(progress.JobResult, JobOutcome::kNothingFound);
    EXPECT_EQ(crawls.calls, (std::vector<std::string>{"build -1", "search r/-1"}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"reset 1", "step", "end"}));
    EXPECT_FALSE(host.running_at_end);
    EXPECT_EQ(host.end_reports, 1);
    EXPECT_FALSE(std::filesystem::exists(job.PageFilePath));
}

TEST_F(RetrievalWorkerTest, SevenTickedCategoriesGiveFiveSearches) {
    job.CategoryList = {3, 4, 6, 7, 9, 10, 12};
    Run();
    EXPECT_EQ(progress.SearchCount, 5);
    EXPECT_EQ(host.events.front(), "reset 5");
    std::vector<std::string> builds;
    for (const std::string& call : crawls.calls) {
        if (call.rfind("build", 0) == 0) builds.push_back(call);
    }
    EXPECT_EQ(builds,
              (std::vector<std::string>{"build 3", "build 4", "build 6", "build 7", "build 9"}));
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "step"), 5);
}

// A stored list read back keeps its numbers only: a piece that is not a
// tree index is no search at all.
TEST_F(RetrievalWorkerTest, PieceThatIsNotANumberIsNoSearch) {
    job.CategoryList = CategoryListIndices("2,x,-4,,5,");
    Run();
    EXPECT_EQ(progress.SearchCount, 2);
    EXPECT_EQ(crawls.calls,
              (std::vector<std::string>{"build 2", "search r/2", "build 5", "search r/5"}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"reset 2", "step", "step", "end"}));
}

TEST_F(RetrievalWorkerTest, StopDuringTheFirstSearchKeepsItsLinesAndStartsNoOther) {
    job.CategoryList = {1, 2, 3};
    crawls.hook = [this](JobContext& context, int) {
        ProductRecord record;
        record.Column(1) = "A1";
        context.WriteProductLine(record);
        worker_->RequestStop();
    };
    Run();
    EXPECT_EQ(crawls.calls, (std::vector<std::string>{"build 1", "search r/1"}));
    ProductRecord record;
    record.Column(1) = "A1";
    EXPECT_EQ(Csv(), HeaderLine() + "\r\n" + ComposeProductLine(record) + "\r\n");
    EXPECT_EQ(progress.JobResult, JobOutcome::kLinesWritten);
    EXPECT_FALSE(std::filesystem::exists(job.PageFilePath));
    EXPECT_EQ(host.events.back(), "end");
}

TEST_F(RetrievalWorkerTest, SellerModeRunsTheCrawlsItsInfoAsksFor) {
    struct Case {
        int info;
        std::vector<std::string> calls;
        std::vector<std::string> captions;
    } cases[] = {
        {0, {"items"}, {"最新商品"}},
        {1, {"sales"}, {"注文実績"}},
        {2, {"items", "sales"}, {"最新商品", "注文実績"}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        crawls.calls.clear();
        crawls.captions.clear();
        job.CheckSeller = true;
        job.Info = c.info;
        Run();
        EXPECT_EQ(crawls.calls, c.calls) << c.info;
        EXPECT_EQ(crawls.captions, c.captions) << c.info;
    }
}

TEST_F(RetrievalWorkerTest, BothSellerCrawlsWriteUnderOneHeaderAndSalesStartsAfterAStop) {
    job.CheckSeller = true;
    job.Info = 2;
    crawls.hook = [this](JobContext& context, int number) {
        ProductRecord record;
        record.Column(1) = "item" + std::to_string(number);
        context.WriteProductLine(record);
    };
    Run();
    const std::string csv = Csv();
    EXPECT_EQ(csv.find(HeaderLine()), 0u);
    EXPECT_EQ(csv.find(HeaderLine(), 1), std::string::npos);
    EXPECT_LT(csv.find("\"item1\""), csv.find("\"item2\""));

    crawls.calls.clear();
    crawls.hook = [this](JobContext&, int) { worker_->RequestStop(); };
    Run();
    // The sales crawl is still called and stops at its first check.
    EXPECT_EQ(crawls.calls, (std::vector<std::string>{"items", "sales (stopped)"}));
}

TEST_F(RetrievalWorkerTest, CsvThatCannotBeCreatedEndsTheJobBeforeAnyCrawl) {
    job.CsvPath = dir.File("missing-folder/out.csv");
    Run();
    EXPECT_EQ(progress.JobResult, JobOutcome::kWriteFailed);
    EXPECT_FALSE(progress.WriteError.empty());
    EXPECT_TRUE(crawls.calls.empty());
    EXPECT_TRUE(pages.requested.empty());
    EXPECT_EQ(host.events, (std::vector<std::string>{"end"}));
}

TEST_F(RetrievalWorkerTest, FailedWriteStopsTheJobAndKeepsTheLinesBefore) {
    job.CategoryList = {1, 2, 3};
    ProductRecord record;
    record.Column(1) = "A1";
    const std::string line = ComposeProductLine(record);
    crawls.hook = [&](JobContext& context, int) {
        context.WriteProductLine(record);
        context.WriteProductLine(record);
    };
    // Room for the header and one line only, as on a disk that fills up.
    std::optional<test::FileSizeLimit> limit(std::in_place,
                                             HeaderLine().size() + 2 + line.size() + 2 + 10);
    if (!limit->active()) GTEST_SKIP() << limit->why_not();
    Run();
    limit.reset();
    EXPECT_EQ(progress.JobResult, JobOutcome::kWriteFailed);
    // It names the file and the system's reason.
    EXPECT_EQ(progress.WriteError, "cannot write " + PartialCsvPath(job.CsvPath) + ": " +
                                       std::generic_category().message(EFBIG));
    // The lines so far wait beside the CSV file, with the job's settings, for a resume.
    EXPECT_EQ(test::ReadFileBytes(PartialCsvPath(job.CsvPath)),
              HeaderLine() + "\r\n" + line + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(job.CsvPath));
    EXPECT_TRUE(std::filesystem::exists(JobSettingsPath(job.CsvPath)));
    EXPECT_TRUE(progress.Resumable);
    EXPECT_EQ(crawls.calls, (std::vector<std::string>{"build 1", "search r/1"}));
}

TEST_F(RetrievalWorkerTest, UnreachableMarketplaceIsToldApartFromAnEmptyResult) {
    pages.answer = false;
    test::WriteFileBytes(job.CsvPath, "the file of an earlier job");
    Run();
    EXPECT_EQ(progress.JobResult, JobOutcome::kUnreachable);
    EXPECT_EQ(Csv(), "the file of an earlier job");  // kept as it was
    EXPECT_FALSE(std::filesystem::exists(PartialCsvPath(job.CsvPath)));
    EXPECT_FALSE(std::filesystem::exists(JobSettingsPath(job.CsvPath)));

    pages.answer = true;
    Run();
    EXPECT_EQ(progress.JobResult, JobOutcome::kNothingFound);
}

TEST_F(RetrievalWorkerTest, StopFromAnotherThreadEndsARunningJob) {
    crawls.hook = [](JobContext& context, int) {
        // Stands for a long crawl: runs until the stop request arrives.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!context.StopRequested() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    RetrievalWorker worker(job, progress, host, pages, crawls, [](auto) {});
    worker.Start();
    while (!progress.JobRunning) std::this_thread::yield();
    worker.RequestStop();
    worker.Join();
    EXPECT_EQ(host.end_reports, 1);
    EXPECT_FALSE(progress.JobRunning);
    EXPECT_FALSE(std::filesystem::exists(job.PageFilePath));
}

// A job given a page folder fetches into a new file of its own there and
// removes it at its end, also when something unexpected ends the job; the
// error then becomes the job's result instead of leaving the thread.
TEST_F(RetrievalWorkerTest, OwnPageFileAndNoExceptionLeavesTheWorker) {
    std::filesystem::create_directory(dir.path() / "db");
    job.PageFilePath.clear();
    job.PageFolder = dir.File("db") + "/";
    std::vector<std::string> page_files;
    struct Case {
        const char* name;
        std::function<void()> act;
        JobOutcome result;
        std::string failure;
    } cases[] = {
        {"normal end", [] {}, JobOutcome::kNothingFound, ""},
        {"an exception", [] { throw std::runtime_error("broken invariant"); }, JobOutcome::kFailed,
         "broken invariant"},
        {"something else thrown", [] { throw 42; }, JobOutcome::kFailed, "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crawls.hook = [&](JobContext& context, int) {
            page_files.push_back(context.job.PageFilePath);
            EXPECT_TRUE(std::filesystem::exists(context.job.PageFilePath));
            c.act();
        };
        host = RecordingHost();
        Run();
        EXPECT_EQ(progress.JobResult, c.result);
        EXPECT_EQ(progress.FailureText, c.failure);
        EXPECT_EQ(host.end_reports, 1);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "db"));
    }
    ASSERT_EQ(page_files.size(), 3u);
    EXPECT_EQ(page_files[0].rfind(job.PageFolder + "page-", 0), 0u) << page_files[0];
    EXPECT_NE(page_files[0], page_files[1]);  // a new file for every job
}

// A page file that cannot be created or written ends the job as a write
// failure that names it; nothing is crawled after it.
TEST_F(RetrievalWorkerTest, APageFileThatCannotBeWrittenIsAWriteFailure) {
    job.PageFilePath.clear();
    job.PageFolder = dir.File("no-such-folder") + "/";
    Run();
    EXPECT_EQ(progress.JobResult, JobOutcome::kWriteFailed);
    EXPECT_NE(progress.WriteError.find(job.PageFolder), std::string::npos) << progress.WriteError;
    EXPECT_TRUE(crawls.calls.empty());
    EXPECT_EQ(host.end_reports, 1);
}

TEST(StopRequestPause, ReturnsOnceStopIsSet) {
    StopRequest stop;
    EXPECT_TRUE(stop.Pause(std::chrono::milliseconds(1)));
    stop.Request();
    // Would sleep for an hour if the stop request were not looked at.
    EXPECT_FALSE(stop.Pause(std::chrono::hours(1)));
}

}  // namespace
}  // namespace zelvo
