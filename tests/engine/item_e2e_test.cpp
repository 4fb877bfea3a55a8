// End to end: an item page served over HTTP on 127.0.0.1 (RawHttpServer) and
// its two pictures served over HTTPS on 127.0.0.1 (TlsTestServer), read by the
// real PageFetcher, end up as the exact CSV bytes and the picture files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/csv_file.h"
#include "engine/fakes.h"
#include "engine/item_extraction.h"
#include "engine/job_context.h"
#include "engine/tls_test_server.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"
#include "web/page_fetcher.h"
#include "web/parallel_downloads.h"

#ifndef ZELVO_FIXTURES
#error "ZELVO_FIXTURES must name tests/engine/fixtures"
#endif

namespace zelvo {
namespace {

using test::NullHost;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Bytes as a picture has them: every byte value, NUL, CR and LF included.
// The fixture's item page with its pictures on `origin`.
std::string ItemPageWithPictures(const std::string& origin) {
    return ReplaceAll(test::ReadFileBytes(std::string(ZELVO_FIXTURES) + "/item_e2e.html"),
                      "{PICTURES}", origin);
}

std::string PictureBytes(size_t size, unsigned seed) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes.resize(size);
    for (size_t i = 4; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) & 0xFF);
    return bytes;
}

// One product's job against `base`: its page file and CSV in `dir`, pictures
// saved into dir/pics, the test's certificate in dir/ca.pem trusted, every
// pause recorded instead of waited.
struct ItemJob {
    ItemJob(const test::TempDir& dir, const std::string& base)
        : ItemJob(dir, base, MakeOptions(dir)) {}
    ItemJob(const test::TempDir& dir, const std::string& base, const FetcherOptions& options)
        : job(MakeJob(dir, base)), fetcher(options) {
        EXPECT_TRUE(csv.Open(job.CsvPath));
    }

    static RetrievalJob MakeJob(const test::TempDir& dir, const std::string& base) {
        RetrievalJob job;
        job.BaseAddress = base;
        job.PageFilePath = dir.File("tmp.dat");
        job.CsvPath = dir.File("out.csv");
        job.CheckImage = true;
        std::filesystem::create_directory(dir.path() / "pics");
        job.ImageDir = (dir.path() / "pics").string() + "/";
        return job;
    }
    static FetcherOptions MakeOptions(const test::TempDir& dir) {
        FetcherOptions options;
        options.ca_file = dir.File("ca.pem");
        options.retries = 0;
        options.connect_timeout = std::chrono::milliseconds(5000);
        return options;
    }

    RetrievalJob job;
    PageFetcher fetcher;
    JobProgress progress;
    NullHost host;
    CsvFile csv;
    StopRequest stop;
    std::vector<long long> pauses;
    // A clock that stands still, so that every page pause is whole.
    JobContext context{job,
                       progress,
                       host,
                       fetcher,
                       csv,
                       stop,
                       [this](std::chrono::milliseconds d) { pauses.push_back(d.count()); },
                       [] { return std::chrono::steady_clock::time_point(std::chrono::hours(1)); }};
};

TEST(ItemEndToEnd, ServedPageBecomesExactCsvLineAndPictures) {
    test::TempDir dir;
    const std::string picture1 = PictureBytes(70000, 7);
    const std::string picture2 = PictureBytes(1500, 3);
    test::TlsTestServer pictures(
        {{"/img/231224/01.jpg", picture1}, {"/img/231224/02.jpg", picture2}}, dir.File("ca.pem"));
    ASSERT_TRUE(pictures.ok());

    const std::string page = ItemPageWithPictures(pictures.Origin());
    ASSERT_FALSE(page.empty());
    test::RawHttpServer site([&page](const test::RecordedRequest& request) {
        if (request.target == "/item/E2E-77/") return test::Reply::Ok(page);
        return test::Reply::Status(404, "Not Found", "no such page");
    });

    ItemJob run(dir, site.Url("/"));
    const RetrievalJob& job = run.job;
    ExtractItemPage(run.context, "E2E-77");
    ASSERT_TRUE(run.csv.Close());

    const std::string base = job.BaseAddress;  // http://127.0.0.1:<port>/
    const std::string images = pictures.Origin() + "/img/231224/";
    const std::string expected_utf8 =
        "\"E2E-77\",\"ウール&カシミヤ コート\",\"Orvane "
        "Milano\",\"レディースファッション≫アウター\","
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\\54,000\",\"送料込み\",\"\",\"2023/12/24\",\"\",\"\","
        "\"東京都\",\"\",\"Coat&Co\",\"3141592\",\"日本\","
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"" +
        images + "01.jpg\",\"" + images +
        "02.jpg\","
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"" +
        base + "buyer/3141592.html\",\"" + base + "item/E2E-77/\"\r\n";
    EXPECT_EQ(test::ReadFileBytes(job.CsvPath), Sjis(expected_utf8));
    EXPECT_EQ(run.progress.JobResult, JobOutcome::kLinesWritten);
    EXPECT_EQ(run.pauses, std::vector<long long>{300});

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "pics")) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"E2E-77_01.jpg", "E2E-77_02.jpg"}));
    EXPECT_EQ(test::ReadFileBytes(job.ImageDir + "E2E-77_01.jpg"), picture1);
    EXPECT_EQ(test::ReadFileBytes(job.ImageDir + "E2E-77_02.jpg"), picture2);
    // Both pictures, each once; they travel together, so in either order.
    std::vector<std::string> requested = pictures.Requested();
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"/img/231224/01.jpg", "/img/231224/02.jpg"}));
    EXPECT_EQ(site.RequestCount(), 1);
}

TEST(ItemEndToEnd, UnsafeItemIdSavesNoPictureAnywhere) {
    test::TempDir dir;
    test::TlsTestServer pictures({{"/img/231224/01.jpg", "x"}, {"/img/231224/02.jpg", "y"}},
                                 dir.File("ca.pem"));
    ASSERT_TRUE(pictures.ok());
    const std::string page = ItemPageWithPictures(pictures.Origin());
    // The page is served whatever the item path, so "../x" still finds it.
    test::RawHttpServer site(
        [&page](const test::RecordedRequest&) { return test::Reply::Ok(page); });

    ItemJob run(dir, site.Url("/"));
    const RetrievalJob& job = run.job;
    ExtractItemPage(run.context, "../x");
    ASSERT_TRUE(run.csv.Close());
    EXPECT_TRUE(pictures.Requested().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "pics"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x_01.jpg"));
    const std::string written = test::ReadFileBytes(job.CsvPath);
    EXPECT_EQ(written.rfind("\"../x\",", 0), 0u);
    EXPECT_NE(written.find(pictures.Origin() + "/img/231224/01.jpg"), std::string::npos);
}

// A picture over https that redirects to plain http is refused, and a
// certificate that is not trusted costs one attempt, not three.
TEST(ItemEndToEnd, PicturesKeepToTrustedHttps) {
    test::TempDir dir;
    test::RawHttpServer plain(
        [](const test::RecordedRequest&) { return test::Reply::Ok("plain picture"); });
    test::TlsTestServer pictures(
        {{"/down.jpg", std::string(test::TlsTestServer::kRedirectPrefix) + plain.Url("/p.jpg")},
         {"/ok.jpg", "\xFF\xD8\xFF secure picture"}},
        dir.File("ca.pem"));
    ASSERT_TRUE(pictures.ok());

    FetcherOptions trusting;
    trusting.ca_file = dir.File("ca.pem");
    trusting.retry_pause = std::chrono::milliseconds(0);
    PageFetcher fetcher(trusting);
    const FetchResult down =
        fetcher.DownloadFileTo(pictures.Origin() + "/down.jpg", dir.File("1.jpg"));
    EXPECT_EQ(down.kind, FetchResult::Kind::kNoAnswer);
    EXPECT_EQ(down.attempts, 1);
    EXPECT_EQ(plain.RequestCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("1.jpg")));
    EXPECT_TRUE(fetcher.DownloadFileTo(pictures.Origin() + "/ok.jpg", dir.File("2.jpg")))
        << fetcher.LastError();

    FetcherOptions strict;  // the test's certificate not among the trusted ones
    strict.retry_pause = std::chrono::milliseconds(0);
    PageFetcher distrusting(strict);
    const FetchResult refused =
        distrusting.DownloadFileTo(pictures.Origin() + "/ok.jpg", dir.File("3.jpg"));
    EXPECT_EQ(refused.kind, FetchResult::Kind::kNoAnswer);
    EXPECT_EQ(refused.attempts, 1) << refused.error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("3.jpg")));
    EXPECT_EQ(pictures.Requested(), (std::vector<std::string>{"/down.jpg", "/ok.jpg"}));
}

// A CA file that cannot be read fails secure pages and pictures at once, with
// libcurl's own reason naming the file, rather than trusting without it.
TEST(ItemEndToEnd, AnUnreadableCaFileFailsSecureTransfersNamingIt) {
    test::TempDir dir;
    test::TlsTestServer server({{"/ok.jpg", "\xFF\xD8\xFF secure picture"}}, dir.File("ca.pem"));
    ASSERT_TRUE(server.ok());
    FetcherOptions unreadable;
    unreadable.ca_file = dir.File("missing.pem");
    unreadable.retry_pause = std::chrono::milliseconds(0);

    PageFetcher fetcher(unreadable);
    const FetchResult page =
        fetcher.FetchPageToFile(server.Origin() + "/ok.jpg", dir.File("page.html"));
    EXPECT_EQ(page.kind, FetchResult::Kind::kNoAnswer);
    EXPECT_EQ(page.attempts, 1);
    EXPECT_NE(page.error.find(unreadable.ca_file), std::string::npos) << page.error;

    ParallelDownloads downloads(unreadable);
    downloads.Start({{server.Origin() + "/ok.jpg", dir.File("1.jpg")}});
    const std::vector<FetchResult> pictures = downloads.Finish();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].kind, FetchResult::Kind::kNoAnswer);
    EXPECT_EQ(pictures[0].attempts, 1);
    EXPECT_NE(pictures[0].error.find(unreadable.ca_file), std::string::npos) << pictures[0].error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("1.jpg")));
    EXPECT_TRUE(server.Requested().empty());
}

// A product page that gives no page (no answer, or an answer without one:
// a redirect that cannot be followed) is asked three times by the fetch, then
// the top page once; the product gets its line with ID and address and counts
// as a page without an answer, for the summary and the page watch.
TEST(ItemEndToEnd, APageThatNeverAnswersIsAskedThreeTimesThenTheTopPageOnce) {
    struct Case {
        const char* name;
        test::Reply reply;
        size_t tries;
    } cases[] = {
        {"302 without a Location", test::Reply::Status(302, "Found", "moved"), 3},
        // A refused scheme fails at once: another try would be refused too.
        {"redirect to a scheme that may not be followed",
         test::Reply::Redirect(301, "ftp://127.0.0.1/item/"), 1},
        {"204 without content", test::Reply::Status(204, "No Content", ""), 3},
        {"503", test::Reply::Status(503, "Service Unavailable", "busy"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::RawHttpServer site([&c](const test::RecordedRequest& request) {
            if (request.target == "/") return test::Reply::Ok("<html>top</html>");
            return c.reply;
        });
        FetcherOptions options;
        options.retry_pause = std::chrono::milliseconds(0);
        ItemJob run(dir, site.Url("/"), options);
        ExtractItemPage(run.context, "N404");
        ASSERT_TRUE(run.csv.Close());

        std::vector<std::string> targets;
        for (const test::RecordedRequest& request : site.Requests()) {
            targets.push_back(request.target);
        }
        std::vector<std::string> expected(c.tries, "/item/N404/");
        expected.push_back("/");
        EXPECT_EQ(targets, expected);
        ProductRecord record;
        record.Column(Col::kItemId) = "N404";
        record.Column(Col::kItemPageAddress) = site.Url("/item/N404/");
        EXPECT_EQ(test::ReadFileBytes(run.job.CsvPath), ComposeProductLine(record) + "\r\n");
        EXPECT_EQ(run.progress.ItemPagesUnanswered, 1);
        EXPECT_EQ(run.progress.Watch.ItemPagesUnanswered, 1);
        EXPECT_EQ(run.pauses, (std::vector<long long>{300, 300}));
    }
}

// Pictures on a host whose certificate is not trusted fail, each once; the
// marketplace is not asked anything more for them.
TEST(ItemEndToEnd, PicturesThatFailNeverSendALookAtTheMarketplace) {
    test::TempDir dir;
    test::TlsTestServer pictures({{"/img/231224/01.jpg", "x"}, {"/img/231224/02.jpg", "y"}},
                                 dir.File("ca.pem"));
    ASSERT_TRUE(pictures.ok());
    const std::string page = ItemPageWithPictures(pictures.Origin());
    test::RawHttpServer site([&page](const test::RecordedRequest& request) {
        if (request.target == "/item/E2E-77/") return test::Reply::Ok(page);
        return test::Reply::Ok("<html>top</html>");
    });
    FetcherOptions distrusting;  // the test's certificate not among the trusted ones
    distrusting.retry_pause = std::chrono::milliseconds(0);
    ItemJob run(dir, site.Url("/"), distrusting);
    ExtractItemPage(run.context, "E2E-77");
    EXPECT_EQ(run.progress.PicturesFailed, 2);
    EXPECT_EQ(run.progress.PicturesSaved, 0);
    EXPECT_EQ(run.progress.LinesWritten, 1);
    EXPECT_EQ(site.RequestCount(), 1);
    EXPECT_TRUE(pictures.Requested().empty());
    EXPECT_EQ(run.pauses, std::vector<long long>{300});
}

}  // namespace
}  // namespace zelvo
