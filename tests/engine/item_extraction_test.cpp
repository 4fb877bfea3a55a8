// ExtractItemPage over a fake marketplace: fetch, extraction, pictures, line.
#include "engine/item_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_file.h"
#include "engine/fakes.h"
#include "engine/item_test_support.h"
#include "platform/paths.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

using test::NullHost;

// Serves pages from memory and records every picture download; each
// download writes "picture " + address into the file.
class FakeMarketplace : public PageSource {
public:
    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        fetched.push_back(address);
        if (on_fetch) on_fetch(address, static_cast<int>(fetched.size()));
        const auto found = pages.find(address);
        if (found == pages.end()) {
            std::filesystem::remove(path);
            return FetchResult::NoAnswer("unreachable");
        }
        test::WriteFileBytes(path, found->second);
        return FetchResult::Answered(200, true);
    }
    FetchResult DownloadFileTo(const std::string& address, const std::string& path) override {
        downloads.push_back({address, path});
        const int number = static_cast<int>(downloads.size());
        if (on_download) on_download(number);
        const auto special = download_results.find(number);
        if (special != download_results.end()) return special->second;
        test::WriteFileBytes(path, "picture " + address);
        return FetchResult::Answered(200, true);
    }

    std::map<std::string, std::string> pages;
    std::vector<std::string> fetched;
    std::vector<std::pair<std::string, std::string>> downloads;
    std::function<void(int count)> on_download;
    std::function<void(const std::string& address, int count)> on_fetch;
    std::map<int, FetchResult> download_results;  // by the download's number, from 1
};

constexpr const char* kPage =
    "<html>\r\n"
    "<meta property=\"og:image\" content=\"https://cdn.zelvo.test/p/240102/main.jpg\">\r\n"
    "<h1 class=\"item-name\">テスト商品</h1>\r\n"
    "<li class=\"item-main-list\"><img src=\"https://cdn.zelvo.test/p/240102/1.jpg\"></li>\r\n"
    "<li class=\"item-main-list\"><img src=\"https://cdn.zelvo.test/p/240102/2.jpg\"></li>\r\n"
    "<li class=\"item-main-list\"><img src=\"https://cdn.zelvo.test/p/240102/3.jpg\"></li>\r\n"
    "<p class=\"price_txt\">&yen;3,000</p>\r\n"
    "</div>\r\n"
    "</html>\r\n";

class ItemExtractionTest : public ::testing::Test {
protected:
    ItemExtractionTest() {
        job.CsvPath = dir.File("out.csv");
        job.PageFilePath = dir.File("tmp.dat");
        job.BaseAddress = "https://www.zelvo.test/";
        std::filesystem::create_directory(dir.path() / "pics");
        job.ImageDir = dir.File("pics") + "/";
        // The marketplace's top page answers: a product page without an
        // answer is that page's own trouble, not an outage.
        market.pages[job.BaseAddress] = "<html>top</html>";
        EXPECT_TRUE(csv.Open(job.CsvPath));
    }

    std::string Csv() const { return test::ReadFileBytes(job.CsvPath); }
    std::vector<std::string> PictureFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "pics")) {
            names.push_back(platform::Utf8FromPath(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    RetrievalJob job;
    JobProgress progress;
    NullHost host;
    FakeMarketplace market;
    CsvFile csv;
    StopRequest stop;
    std::vector<int> pauses;
    // The pause clock: stands still unless a test moves it.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    PauseClock clock = [this] { return now; };
    JobContext context{
        job,
        progress,
        host,
        market,
        csv,
        stop,
        [this](std::chrono::milliseconds d) { pauses.push_back(static_cast<int>(d.count())); },
        clock};
};

std::string ExpectedLine(const std::map<int, std::string>& columns) {
    ProductRecord record;
    for (const auto& [number, value] : columns) record.Column(number) = Sjis(value);
    return ComposeProductLine(record) + "\r\n";
}

TEST_F(ItemExtractionTest, FetchesExtractsAndWritesTheLine) {
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    ExtractItemPage(context, "A100");
    EXPECT_EQ(market.fetched, std::vector<std::string>{"https://www.zelvo.test/item/A100/"});
    EXPECT_EQ(pauses, std::vector<int>{300});
    EXPECT_EQ(progress.JobResult, JobOutcome::kLinesWritten);
    EXPECT_EQ(Csv(), ExpectedLine({{1, "A100"},
                                   {2, "テスト商品"},
                                   {11, "\\3,000"},
                                   {14, "2024/01/02"},
                                   {33, "https://cdn.zelvo.test/p/240102/1.jpg"},
                                   {34, "https://cdn.zelvo.test/p/240102/2.jpg"},
                                   {35, "https://cdn.zelvo.test/p/240102/3.jpg"},
                                   {54, "https://www.zelvo.test/item/A100/"}}));
    EXPECT_TRUE(market.downloads.empty()) << "CheckImage is off";
}

// Pictures are counted as saved or failed; a picture file that cannot be
// written ends the job as a write failure naming it, and the product's line
// is not written.
TEST_F(ItemExtractionTest, PicturesAreCountedAndALocalFailureEndsTheJob) {
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    job.CheckImage = true;
    market.download_results[2] = FetchResult::Answered(404, false);
    ExtractItemPage(context, "A100");
    EXPECT_EQ(progress.PicturesSaved, 2);
    EXPECT_EQ(progress.PicturesFailed, 1);
    EXPECT_EQ(progress.LinesWritten, 1);
    EXPECT_EQ(progress.JobResult, JobOutcome::kLinesWritten);

    market.downloads.clear();
    market.download_results = {
        {1, FetchResult::LocalFailure("cannot create /pics/x: Disk full", ENOSPC)}};
    market.pages["https://www.zelvo.test/item/A101/"] = kPage;
    ExtractItemPage(context, "A101");
    EXPECT_EQ(progress.JobResult, JobOutcome::kWriteFailed);
    EXPECT_EQ(progress.WriteError, "cannot create /pics/x: Disk full");
    EXPECT_TRUE(context.StopRequested());
    EXPECT_EQ(market.downloads.size(), 1u);
    EXPECT_EQ(progress.LinesWritten, 1);  // A101 has no line
}

// A local failure of one picture's own file (its name, what stands in its
// place) is a failed picture and the job goes on; one of the folder or the
// disk, or of a reason not known, ends the job as a write failure.
TEST_F(ItemExtractionTest, APicturesOwnFileFailsAloneAndItsFolderEndsTheJob) {
    struct Case {
        int system_error;
        bool job_goes_on;
    } cases[] = {
        {ENAMETOOLONG, true}, {EISDIR, true},   {EINVAL, true},
        {EEXIST, true},       {ENOSPC, false},  {test::DiskQuotaError(), false},
        {EROFS, false},       {ENOENT, false},  {EACCES, false},
        {EIO, false},         {ENOTDIR, false}, {0, false},
    };
    job.CheckImage = true;
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system_error);
        JobProgress fresh;
        StopRequest running;
        JobContext one{job,  fresh, host, market, csv, running, [](std::chrono::milliseconds) {},
                       clock};
        market.download_results = {
            {static_cast<int>(market.downloads.size()) + 2,
             FetchResult::LocalFailure("cannot rename /pics/A100_02.jpg: why", c.system_error)}};
        ExtractItemPage(one, "A100");
        if (c.job_goes_on) {
            EXPECT_EQ(fresh.PicturesSaved, 2);
            EXPECT_EQ(fresh.PicturesFailed, 1);
            EXPECT_EQ(fresh.LinesWritten, 1);
            EXPECT_EQ(fresh.JobResult, JobOutcome::kLinesWritten);
            EXPECT_FALSE(one.StopRequested());
        } else {
            EXPECT_EQ(fresh.PicturesSaved, 1);
            EXPECT_EQ(fresh.LinesWritten, 0);
            EXPECT_EQ(fresh.JobResult, JobOutcome::kWriteFailed);
            EXPECT_EQ(fresh.WriteError, "cannot rename /pics/A100_02.jpg: why");
            EXPECT_TRUE(one.StopRequested());
        }
    }
}

// A source that downloads a product's pictures at once: they start after the
// page has been read, run during the pause after it, and the line is written
// only once they have all ended.
TEST_F(ItemExtractionTest, PicturesDownloadDuringThePauseAndTheLineComesAfterThem) {
    class AtOnce : public FakeMarketplace {
    public:
        bool DownloadsAtOnce() const override { return true; }
        void StartDownloads(std::vector<DownloadRequest> downloads) override {
            events.push_back("start " + std::to_string(downloads.size()));
            batch = std::move(downloads);
        }
        std::vector<FetchResult> FinishDownloads() override {
            events.push_back("finish, csv " + std::to_string(test::ReadFileBytes(csv).size()));
            std::vector<FetchResult> results;
            for (const DownloadRequest& d : batch) {
                results.push_back(d.address.find("2.jpg") == std::string::npos
                                      ? FetchResult::Answered(200, true)
                                      : FetchResult::Answered(404, false));
            }
            return results;
        }
        std::string csv;
        std::vector<DownloadRequest> batch;
        std::vector<std::string> events;
    } source;
    source.csv = job.CsvPath;
    source.pages["https://www.zelvo.test/item/A100/"] = kPage;
    job.CheckImage = true;
    std::vector<std::string>& events = source.events;
    JobContext at_once{job,
                       progress,
                       host,
                       source,
                       csv,
                       stop,
                       [&](std::chrono::milliseconds d) {
                           events.push_back("pause " + std::to_string(d.count()));
                       },
                       clock};
    ExtractItemPage(at_once, "A100");
    EXPECT_EQ(events, (std::vector<std::string>{"start 3", "pause 300", "finish, csv 0"}));
    EXPECT_EQ(progress.PicturesSaved, 2);
    EXPECT_EQ(progress.PicturesFailed, 1);
    EXPECT_EQ(progress.LinesWritten, 1);
    EXPECT_NE(Csv().find("A100"), std::string::npos);
    ASSERT_EQ(source.batch.size(), 3u);
    EXPECT_EQ(source.batch[0].path, job.ImageDir + "A100_01.jpg");
}

// The page pause counts from the end of the page's answer: the time spent on
// the page (here while its pictures start) is taken off it, and a page that
// took longer than the pause is not followed by another wait.
TEST_F(ItemExtractionTest, ThePauseCountsFromTheEndOfThePagesAnswer) {
    class Slow : public FakeMarketplace {
    public:
        bool DownloadsAtOnce() const override { return true; }
        void StartDownloads(std::vector<DownloadRequest> downloads) override {
            *now += spent;
            count = downloads.size();
        }
        std::vector<FetchResult> FinishDownloads() override {
            return std::vector<FetchResult>(count, FetchResult::Answered(200, true));
        }
        std::chrono::steady_clock::time_point* now = nullptr;
        std::chrono::milliseconds spent{0};
        size_t count = 0;
    } source;
    source.now = &now;
    source.pages["https://www.zelvo.test/item/A100/"] = kPage;
    job.CheckImage = true;
    struct Case {
        int spent_ms;
        std::vector<int> pauses;
    };
    for (const Case& c :
         {Case{0, {300}}, Case{120, {180}}, Case{299, {1}}, Case{300, {}}, Case{450, {}}}) {
        SCOPED_TRACE(c.spent_ms);
        source.spent = std::chrono::milliseconds(c.spent_ms);
        std::vector<int> waited;
        JobContext timed{job,
                         progress,
                         host,
                         source,
                         csv,
                         stop,
                         [&](std::chrono::milliseconds d) { waited.push_back(int(d.count())); },
                         clock};
        ExtractItemPage(timed, "A100");
        EXPECT_EQ(waited, c.pauses);
    }
    EXPECT_EQ(progress.LinesWritten, 5);

    // A listing page waits the whole pause at once, and the first wait of a
    // job (before any page) is a whole one too.
    pauses.clear();
    market.pages["https://www.zelvo.test/search/"] = kPage;
    PageLines lines;
    context.Wait();
    context.FetchListingPage("https://www.zelvo.test/search/", lines);
    EXPECT_EQ(pauses, (std::vector<int>{300, 300}));
}

TEST_F(ItemExtractionTest, FailedFetchGivesOnlyIdAndAddress) {
    ExtractItemPage(context, "B200");
    EXPECT_EQ(Csv(), ExpectedLine({{1, "B200"}, {54, "https://www.zelvo.test/item/B200/"}}));
    EXPECT_EQ(progress.JobResult, JobOutcome::kLinesWritten);
    // The top page answered: the page alone is missing. It is not asked again
    // (the fetch has tried it three times), and the watch counts it.
    EXPECT_EQ(progress.ItemPagesUnanswered, 1);
    EXPECT_EQ(progress.Watch.ItemPagesUnanswered, 1);
    EXPECT_EQ(progress.Watch.ItemPages, 0);
    EXPECT_EQ(market.fetched, (std::vector<std::string>{"https://www.zelvo.test/item/B200/",
                                                        "https://www.zelvo.test/"}));
    // The pause before the look at the top page, and after it.
    EXPECT_EQ(pauses, (std::vector<int>{300, 300}));
}

// No two requests to the marketplace are closer than the pause, counted from
// the end of the previous answer: the look at the top page after a page
// without an answer waits it, and so does the page asked again after an
// outage. Each answer takes 50 ms here; the clock moves only by them and by
// the pauses.
TEST_F(ItemExtractionTest, EveryRequestToTheMarketplaceWaitsThePauseAfterTheLastAnswer) {
    class Timed : public FakeMarketplace {
    public:
        FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
            starts.push_back({static_cast<int>((*now - start) / std::chrono::milliseconds(1)),
                              address.substr(address.find(".test/") + 6)});
            *now += std::chrono::milliseconds(50);
            return FakeMarketplace::FetchPageToFile(address, path);
        }
        std::chrono::steady_clock::time_point* now = nullptr;
        std::chrono::steady_clock::time_point start;
        std::vector<std::pair<int, std::string>> starts;  // ms from the start, path
    };
    using Timeline = std::vector<std::pair<int, std::string>>;
    const std::string top = job.BaseAddress;
    const std::string d1 = "https://www.zelvo.test/item/D1/";
    struct Case {
        const char* name;
        std::function<void(Timed&, JobContext&)> run;
        Timeline timeline;
        int unanswered;
    } cases[] = {
        {"the top page answers: the product counts as a page without an answer",
         [&](Timed& source, JobContext& timed) {
             source.pages[top] = "<html>top</html>";
             source.pages["https://www.zelvo.test/item/D2/"] = kPage;
             ExtractItemPage(timed, "D1");
             ExtractItemPage(timed, "D2");
         },
         {{0, "item/D1/"}, {350, ""}, {700, "item/D2/"}},
         1},
        {"an outage: looked at after 5 s, the page asked again after the pause",
         [&](Timed& source, JobContext& timed) {
             source.on_fetch = [&](const std::string&, int count) {
                 if (count == 3) source.pages[top] = source.pages[d1] = kPage;
             };
             ExtractItemPage(timed, "D1");
         },
         {{0, "item/D1/"}, {350, ""}, {5400, ""}, {5750, "item/D1/"}},
         0},
        {"a listing page without an answer is not asked again when the top page answers",
         [&](Timed& source, JobContext& timed) {
             source.pages[top] = "<html>top</html>";
             source.pages["https://www.zelvo.test/r/a"] = kPage;
             PageLines lines;
             timed.FetchListingPage("https://www.zelvo.test/r/a", lines);
             timed.FetchListingPage("https://www.zelvo.test/r/b", lines);
         },
         {{0, "r/a"}, {350, "r/b"}, {700, ""}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timed source;
        source.now = &now;
        source.start = now;
        JobProgress timed_progress;
        JobContext timed{job,
                         timed_progress,
                         host,
                         source,
                         csv,
                         stop,
                         [&](std::chrono::milliseconds d) { now += d; },
                         clock};
        c.run(source, timed);
        EXPECT_EQ(source.starts, c.timeline);
        EXPECT_EQ(timed_progress.ItemPagesUnanswered, c.unanswered);
    }
}

// A picture comes from a picture host: one without an answer is a failed
// picture, and the marketplace is not asked whether it is down (a picture
// host whose certificate is not trusted once sent a look at the top page
// after every picture).
TEST_F(ItemExtractionTest, APictureWithoutAnAnswerIsAFailedPictureAndAsksNothingElse) {
    class AtOnce : public FakeMarketplace {
    public:
        bool DownloadsAtOnce() const override { return true; }
        void StartDownloads(std::vector<DownloadRequest> downloads) override {
            count = downloads.size();
        }
        std::vector<FetchResult> FinishDownloads() override {
            return std::vector<FetchResult>(count, FetchResult::NoAnswer("certificate refused"));
        }
        size_t count = 0;
    };
    for (const bool at_once : {true, false}) {
        SCOPED_TRACE(at_once ? "all at once" : "one at a time");
        AtOnce batch;
        FakeMarketplace single;
        FakeMarketplace& source = at_once ? batch : single;
        for (int number = 1; number <= 3; ++number) {
            single.download_results[number] = FetchResult::NoAnswer("certificate refused");
        }
        source.pages[job.BaseAddress] = "<html>top</html>";
        source.pages["https://www.zelvo.test/item/A100/"] = kPage;
        job.CheckImage = true;
        JobProgress fresh;
        JobContext pictures{job, fresh, host, source, csv, stop, {}, clock};
        ExtractItemPage(pictures, "A100");
        EXPECT_EQ(source.fetched, std::vector<std::string>{"https://www.zelvo.test/item/A100/"});
        EXPECT_EQ(fresh.PicturesFailed, 3);
        EXPECT_EQ(fresh.PicturesSaved, 0);
        EXPECT_EQ(fresh.LinesWritten, 1);
        EXPECT_FALSE(pictures.StopRequested());
    }
}

// The marketplace stops answering: no line is written while it is down; the
// job waits with growing pauses (counted in the status line) and fetches the
// same product again once the top page answers.
TEST_F(ItemExtractionTest, AnOutageIsWaitedThroughAndTheProductFetchedAgain) {
    market.pages.erase(job.BaseAddress);
    int lines_at_return = -1;
    market.on_fetch = [&](const std::string& address, int count) {
        // The product page and five looks at the top page get no answer; the
        // sixth look does, and so does the page after it.
        if (count == 7) {
            market.pages[job.BaseAddress] = "<html>top</html>";
            market.pages["https://www.zelvo.test/item/C300/"] = kPage;
            lines_at_return = progress.LinesWritten;
        }
        (void)address;
    };
    ExtractItemPage(context, "C300");
    EXPECT_EQ(lines_at_return, 0);
    EXPECT_EQ(progress.LinesWritten, 1);
    EXPECT_EQ(progress.ItemPagesUnanswered, 0);
    EXPECT_EQ(progress.OutageWaitedMs, 0);  // no longer waiting
    // The pause before the first look at the top page, 5 + 10 + 20 + 40 +
    // 60 s of waiting in one-second steps, the pause before the page is asked
    // again and the pause after the page that answered.
    EXPECT_EQ(pauses.front(), 300);
    EXPECT_EQ(pauses.back(), 300);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 300), 3);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 1000), 5 + 10 + 20 + 40 + 60);
    EXPECT_EQ(market.fetched.back(), "https://www.zelvo.test/item/C300/");
}

// An outage longer than the job's limit ends the job as unreachable, without
// a line for the product, and the job can be resumed.
TEST_F(ItemExtractionTest, AnOutageBeyondTheLimitEndsTheJob) {
    market.pages.erase(job.BaseAddress);
    job.OutageWaitSeconds = 30;
    ExtractItemPage(context, "C300");
    EXPECT_EQ(progress.LinesWritten, 0);
    EXPECT_EQ(progress.JobResult, JobOutcome::kUnreachable);
    EXPECT_TRUE(progress.OutageEnded);
    EXPECT_TRUE(context.StopRequested());
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 1000), 30);
    EXPECT_EQ(Csv(), "");

    // A stop during the wait ends it at once.
    StopRequest other;
    JobProgress fresh;
    job.OutageWaitSeconds = 1800;
    int waits = 0;
    JobContext stopping{job,
                        fresh,
                        host,
                        market,
                        csv,
                        other,
                        [&](auto) {
                            if (++waits == 3) other.Request();
                        },
                        clock};
    ExtractItemPage(stopping, "C300");
    // The pause before the look at the top page and two steps of the wait,
    // which leave no page pause owed.
    EXPECT_EQ(waits, 3);
    EXPECT_FALSE(fresh.OutageEnded);
    EXPECT_EQ(fresh.LinesWritten, 0);
}

TEST_F(ItemExtractionTest, DownloadsPicturesUnderTheirColumnNumbers) {
    job.CheckImage = true;
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    ExtractItemPage(context, "A100");
    ASSERT_EQ(market.downloads.size(), 3u);
    const std::string folder = job.ImageDir;
    EXPECT_EQ(market.downloads[0],
              std::make_pair(std::string("https://cdn.zelvo.test/p/240102/1.jpg"),
                             folder + "A100_01.jpg"));
    EXPECT_EQ(market.downloads[2].second, folder + "A100_03.jpg");
    EXPECT_EQ(PictureFiles(),
              (std::vector<std::string>{"A100_01.jpg", "A100_02.jpg", "A100_03.jpg"}));
    EXPECT_EQ(test::ReadFileBytes(folder + "A100_02.jpg"),
              "picture https://cdn.zelvo.test/p/240102/2.jpg");
    EXPECT_FALSE(Csv().empty());
}

TEST_F(ItemExtractionTest, EmptyPictureColumnsAreSkippedButKeepTheirNumbers) {
    job.CheckImage = true;
    ProductRecord record;
    record.Column(1) = "C300";
    record.Column(33) = "https://a/1.jpg";
    record.Column(35) = "https://a/3.jpg";
    record.Column(52) = "https://a/20.jpg";
    DownloadItemPictures(context, record);
    EXPECT_EQ(PictureFiles(),
              (std::vector<std::string>{"C300_01.jpg", "C300_03.jpg", "C300_20.jpg"}));
}

TEST_F(ItemExtractionTest, StopDuringDownloadsEndsThemAndWritesNoLine) {
    job.CheckImage = true;
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    market.on_download = [this](int count) {
        if (count == 2) stop.Request();
    };
    ExtractItemPage(context, "A100");
    EXPECT_EQ(market.downloads.size(), 2u);
    EXPECT_EQ(Csv(), "");
    EXPECT_EQ(progress.JobResult, JobOutcome::kNothingFound);
}

TEST_F(ItemExtractionTest, StopDuringThePauseOrWalkWritesNoLineAndSavesNoPicture) {
    job.CheckImage = true;
    market.pages["https://www.zelvo.test/item/A100/"] = kPage;
    JobContext stopping{job,  progress, host, market, csv, stop, [this](auto) { stop.Request(); },
                        clock};
    ExtractItemPage(stopping, "A100");
    EXPECT_TRUE(market.downloads.empty());
    EXPECT_EQ(Csv(), "");
    EXPECT_EQ(progress.JobResult, JobOutcome::kNothingFound);
}

TEST_F(ItemExtractionTest, EmptyItemIdGivesNoLine) {
    job.CheckImage = true;
    ExtractItemPage(context, "");
    EXPECT_EQ(Csv(), "");
    EXPECT_TRUE(market.downloads.empty());
    EXPECT_EQ(progress.JobResult, JobOutcome::kNothingFound);
}

TEST_F(ItemExtractionTest, UnsafeItemIdSavesNoPictureButKeepsItsLine) {
    job.CheckImage = true;
    const std::string id = "../../evil";
    market.pages["https://www.zelvo.test/item/%2E%2E%2F%2E%2E%2Fevil/"] = kPage;
    ExtractItemPage(context, id);
    EXPECT_EQ(market.fetched.size(), 1u);
    EXPECT_TRUE(market.downloads.empty());
    EXPECT_TRUE(PictureFiles().empty());
    const std::string csv_text = Csv();
    EXPECT_EQ(csv_text.rfind("\"../../evil\",", 0), 0u) << "column 1 unchanged";
    EXPECT_NE(csv_text.find("https://cdn.zelvo.test/p/240102/1.jpg"), std::string::npos);
    EXPECT_EQ(progress.JobResult, JobOutcome::kLinesWritten);
}

// --- Picture file names --------------------------------------------------------

TEST(PictureFiles, SafeFileStemTable) {
    struct Case {
        std::string id;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"12345678", true},
        {"abc-DEF_1.2", true},
        {"..a", true},
        {"a..b", true},
        {".hidden", true},
        {"\x83\x41", true},  // a CP932 character without an ASCII trail byte
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../x", false},
        {"/abs", false},
        {"a\\b", false},
        {"..\\x", false},
        {"\x83\x5C", false},  // trail byte 0x5C: a Windows separator bytewise
        {"a:b", false},
        {"C:", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {std::string("a\0b", 3), false},
        {"a\tb", false},
        {"a\nb", false},
        {"a\x1F"
         "b",
         false},
        {"a\x7F"
         "b",
         false},
        {" a b ", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeFileStem(c.id), c.safe) << "[" << c.id << "]";
    }
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(PictureFiles, StemIsTheIdInUtf8WhenItConvertsBackExactly) {
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> stem;
    } cases[] = {
        {"digits", "12345678", "12345678"},
        {"ASCII marks", "abc-DEF_1.2", "abc-DEF_1.2"},
        {"kanji", "\x8F\xA4\x95\x69", "商品"},
        {"half-width katakana", "A\xB1", "Aｱ"},
        {"full-width tilde", "\x81\x60", "～"},
        {"unsafe stays unsafe", "a/b", std::nullopt},
        {"trail byte 0x5C stays unsafe", "\x83\x5C", std::nullopt},
        {"lone lead byte", "12\x81", std::nullopt},
        {"unassigned code", "\x85\x40", std::nullopt},
        {"code with a second form", "\xED\x40", std::nullopt},  // converts back as FA 5C
        // Up to 120 bytes an ID stays as it is; a longer one keeps its first 91
        // bytes (fewer rather than half a character), then "~" and the first
        // 32 hex digits of the SHA-256 of the whole ID in UTF-8.
        {"120 bytes", std::string(120, '3'), std::string(120, '3')},
        {"121 bytes", "31000021" + std::string(113, 'x'),
         "31000021" + std::string(83, 'x') + "~0b1ae7709ec94733b7def32544a5259b"},
        {"300 bytes",
         "31000021-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-"
         "id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-"
         "listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-"
         "id-long-listing-id-long-listing-id-end",
         "31000021-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-"
         "lo~f82a123d079aa71b1e35aac6af043c07"},
        {"41 kanji cut before the 31st", Repeated("\x8F\xA4", 41),
         Repeated("商", 30) + "~144fce8d97c7e0460bc410983e248896"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFileStem(c.id), c.stem) << c.name;
    }
    // Long IDs that differ only after their first 91 bytes keep names of their own.
    const std::string start(200, 'a');
    EXPECT_NE(PictureFileStem(start + "1"), PictureFileStem(start + "2"));
    EXPECT_EQ(PictureFileStem(start + "1"), PictureFileStem(start + "1"));
}

TEST_F(ItemExtractionTest, PicturesOfANonAsciiIdAreNamedInUtf8) {
    job.CheckImage = true;
    ProductRecord record;
    record.Column(1) = Sjis("商品");
    record.Column(33) = "https://a/1.jpg";
    DownloadItemPictures(context, record);
    EXPECT_EQ(PictureFiles(), std::vector<std::string>{"商品_01.jpg"});

    record.Column(1) = "\xED\x40";
    DownloadItemPictures(context, record);
    EXPECT_EQ(market.downloads.size(), 1u) << "no lossless UTF-8 name: no pictures";
}

TEST(PictureFiles, NamesAreFolderIdNumberAndJpg) {
    EXPECT_EQ(PictureFilePath("/pics/", "123", 1), "/pics/123_01.jpg");
    EXPECT_EQ(PictureFilePath("/pics/", "123", 20), "/pics/123_20.jpg");
    EXPECT_EQ(PictureFilePath("/pics", "123", 9), "/pics/123_09.jpg");
}

}  // namespace
}  // namespace zelvo
