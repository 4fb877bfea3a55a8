// A product's pictures all at once: concurrency, connections kept and
// bounded per host, a stop in the middle, failures that hold up nothing; and
// what both ways of downloading (all at once, one at a time) take for a
// picture, and how a picture's own file fails.
#include "web/parallel_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using test::RecordedRequest;
using test::Reply;

FetcherOptions QuickOptions() {
    FetcherOptions options;
    options.connect_timeout = 2000ms;
    options.low_speed_time = 5s;
    options.retry_pause = 0ms;
    return options;
}

std::string PictureBytes(const std::string& target) {
    return "\xFF\xD8\xFF picture " + target + std::string(2000, static_cast<char>(target.size()));
}

std::vector<std::string> Names(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<DownloadRequest> Batch(const RawHttpServer& server, const test::TempDir& dir, int count,
                                   const std::string& prefix = "p") {
    std::vector<DownloadRequest> batch;
    for (int i = 1; i <= count; ++i) {
        const std::string name = prefix + std::to_string(i) + ".jpg";
        batch.push_back({server.Url("/" + name), dir.File(name)});
    }
    return batch;
}

// Each picture is answered only once four are waiting: one after another they
// would never all be; together they are, with their own names and bytes.
TEST(ParallelDownloads, APicturesOfAProductArriveTogether) {
    std::atomic<int> waiting{0};
    std::atomic<int> saw_company{0};
    RawHttpServer server([&](const RecordedRequest& request) {
        ++waiting;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (waiting.load() < 4 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(2ms);
        }
        if (waiting.load() >= 4) ++saw_company;
        return Reply::Ok(PictureBytes(request.target));
    });
    test::TempDir dir;
    ParallelDownloads downloads(QuickOptions());
    downloads.Start(Batch(server, dir, 4));
    const std::vector<FetchResult> results = downloads.Finish();
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(results[static_cast<size_t>(i)].complete)
            << results[static_cast<size_t>(i)].error;
        const std::string name = "p" + std::to_string(i + 1) + ".jpg";
        EXPECT_EQ(test::ReadFileBytes(dir.File(name)), PictureBytes("/" + name));
    }
    EXPECT_EQ(saw_company.load(), 4);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));
}

// At most six connections to one host, and they are kept for the next batch.
TEST(ParallelDownloads, SixConnectionsPerHostKeptFromBatchToBatch) {
    RawHttpServer server([](const RecordedRequest& request) {
        std::this_thread::sleep_for(30ms);  // long enough for the others to want a connection
        return Reply::Ok(PictureBytes(request.target));
    });
    test::TempDir dir;
    ParallelDownloads downloads(QuickOptions());
    for (const char* prefix : {"a", "b", "c"}) {
        downloads.Start(Batch(server, dir, 12, prefix));
        for (const FetchResult& result : downloads.Finish()) EXPECT_TRUE(result.complete);
    }
    EXPECT_EQ(server.RequestCount(), 36);
    EXPECT_LE(server.ConnectionCount(), 6);
    EXPECT_GE(server.ConnectionCount(), 2);
}

// A picture that fails (an error status, a broken transfer tried again, a
// stall that runs into its time bound) does not hold up the others, and
// leaves no file.
TEST(ParallelDownloads, OneFailingPictureHoldsUpNothing) {
    RawHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/p2.jpg") return Reply::Status(404, "Not Found", "gone");
        if (request.target == "/p3.jpg") return Reply::Broken(std::string(5000, 'x'), 10);
        if (request.target == "/p4.jpg") return Reply::Stall(std::string(5000, 'x'), 10);
        return Reply::Ok(PictureBytes(request.target));
    });
    test::TempDir dir;
    FetcherOptions options = QuickOptions();
    options.picture_timeout = 1500ms;
    options.retries = 1;
    ParallelDownloads downloads(options);
    downloads.Start(Batch(server, dir, 5));
    const std::vector<FetchResult> results = downloads.Finish();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_TRUE(results[0].complete);
    EXPECT_EQ(results[1].kind, FetchResult::Kind::kAnswered);
    EXPECT_FALSE(results[1].complete);
    EXPECT_EQ(results[1].attempts, 1);
    EXPECT_EQ(results[2].kind, FetchResult::Kind::kNoAnswer);
    EXPECT_EQ(results[2].attempts, 2);
    EXPECT_EQ(results[3].kind, FetchResult::Kind::kNoAnswer);
    EXPECT_TRUE(results[4].complete);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"p1.jpg", "p5.jpg"}));
    server.Stop();
}

// A stop aborts every transfer at once and leaves no partial file.
TEST(ParallelDownloads, AStopEndsEveryTransferAtOnce) {
    RawHttpServer server(
        [](const RecordedRequest&) { return Reply::Stall(std::string(100000, 'x'), 5000); });
    test::TempDir dir;
    StopRequest stop;
    FetcherOptions options = QuickOptions();
    options.stop = &stop;
    ParallelDownloads downloads(options);
    downloads.Start(Batch(server, dir, 5));
    ASSERT_TRUE(server.WaitForRequests(5, 10s));
    const auto stopped_at = std::chrono::steady_clock::now();
    stop.Request();
    const std::vector<FetchResult> results = downloads.Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 5s);  // not the stall limit
    for (const FetchResult& result : results) {
        EXPECT_EQ(result.kind, FetchResult::Kind::kNoAnswer);
        EXPECT_FALSE(result.complete);
    }
    EXPECT_TRUE(Names(dir).empty());
    server.Stop();
}

// One download, all at once (ParallelDownloads) or one at a time
// (PageFetcher::DownloadFileTo): the two ways take the same answers for a
// picture, and fail the same way when the picture's file cannot be made.
TEST(PictureDownloads, BothWaysTakeOnlyPicturesAndTellAFileOfItsOwnFromItsFolder) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg";
    const std::string png("\x89PNG\r\n\x1A\n rest", 13);
    const std::string html = "<!DOCTYPE html><html><body>Not here</body></html>";
    RawHttpServer server([&](const RecordedRequest& request) {
        Reply reply = Reply::Ok(jpeg);
        const std::string& t = request.target;
        if (t == "/html.jpg") reply = Reply::Ok(html);
        if (t == "/html.jpg" || t == "/typed-html.jpg") {
            reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        }
        if (t == "/empty.jpg") reply = Reply::Ok("");
        if (t == "/html-as-jpeg.jpg") {
            reply = Reply::Ok(html);
            reply.headers.emplace_back("Content-Type", "image/jpeg");
        }
        if (t == "/png.jpg") {
            reply = Reply::Ok(png);
            reply.headers.emplace_back("Content-Type", "image/png");
        }
        return reply;
    });
    const std::string long_name(240 - 7, 'n');  // with "_01.jpg": 240 bytes, within 255
    const std::string too_long_name(300, 'n');
    struct Case {
        const char* name;
        std::string target;
        std::string file;  // in the test's folder
        FetchResult::Kind kind;
        bool saved;
        int system_error;  // of a local failure
        bool file_alone;
    } cases[] = {
        {"a JPEG without a type", "/p.jpg", "p.jpg", FetchResult::Kind::kAnswered, true, 0, false},
        {"a PNG", "/png.jpg", "p.jpg", FetchResult::Kind::kAnswered, true, 0, false},
        {"an HTML page", "/html.jpg", "p.jpg", FetchResult::Kind::kAnswered, false, 0, false},
        {"an empty body", "/empty.jpg", "p.jpg", FetchResult::Kind::kAnswered, false, 0, false},
        {"an HTML page sent as image/jpeg", "/html-as-jpeg.jpg", "p.jpg",
         FetchResult::Kind::kAnswered, false, 0, false},
        {"JPEG bytes sent as text/html", "/typed-html.jpg", "p.jpg", FetchResult::Kind::kAnswered,
         false, 0, false},
        // The file that the body goes to first has a name of its own length.
        {"a long name that fits", "/p.jpg", long_name + "_01.jpg", FetchResult::Kind::kAnswered,
         true, 0, false},
        {"a name too long for the file system", "/p.jpg", too_long_name + "_01.jpg",
         FetchResult::Kind::kLocalFailure, false, ENAMETOOLONG, true},
        {"a folder in its place", "/p.jpg", "folder.jpg", FetchResult::Kind::kLocalFailure, false,
         EISDIR, true},
        {"a removed folder", "/p.jpg", "gone/p.jpg", FetchResult::Kind::kLocalFailure, false,
         ENOENT, false},
    };
    for (const bool at_once : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (at_once ? ", all at once" : ", one at a time"));
            test::TempDir dir;
            std::filesystem::create_directory(dir.File("folder.jpg"));
            const std::string path = dir.File(c.file);
            const bool planted = c.file == "p.jpg";
            if (planted) test::WriteFileBytes(path, "an older picture");
            FetchResult result;
            if (at_once) {
                ParallelDownloads downloads(QuickOptions());
                downloads.Start({{server.Url(c.target), path}});
                const std::vector<FetchResult> results = downloads.Finish();
                ASSERT_EQ(results.size(), 1u);
                result = results[0];
            } else {
                PageFetcher fetcher(QuickOptions());
                result = fetcher.DownloadFileTo(server.Url(c.target), path);
            }
            EXPECT_EQ(result.kind, c.kind) << result.error;
            EXPECT_EQ(result.complete, c.saved) << result.error;
            EXPECT_EQ(result.system_error, c.system_error) << result.error;
            EXPECT_EQ(result.file_alone_failed(), c.file_alone) << result.error;
            EXPECT_EQ(result.error.empty(), c.saved) << result.error;
            if (c.kind == FetchResult::Kind::kLocalFailure) {
                // The path and the system's reason.
                EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
                EXPECT_NE(result.error.find(std::strerror(c.system_error)), std::string::npos)
                    << result.error;
            }
            // A picture replaces the older file; anything else leaves it as it was.
            std::vector<std::string> left = Names(dir);
            std::vector<std::string> expected = {"folder.jpg"};
            if (c.saved || planted) expected.push_back(c.file);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(left, expected);  // no file under way is left behind
            if (c.saved) {
                EXPECT_EQ(test::ReadFileBytes(path), c.target == "/png.jpg" ? png : jpeg);
            } else if (planted) {
                EXPECT_EQ(test::ReadFileBytes(path), "an older picture");
            }
            EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.jpg")));
        }
    }
    server.Stop();
}

}  // namespace
}  // namespace zelvo
