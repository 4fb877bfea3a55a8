/*
 * Tests PageFetcher against a local raw HTTP server that records each request's bytes and plays
 * scripted replies: whole, broken, stalled, endless, redirecting or error answers. Most tests
 * build a server from a reply function and a fetcher from the short QuickOptions. They then check
 * the FetchResult (kind, complete, attempts, error), the request and connection counts the server
 * saw, and what is left in the temporary folder. Across the tests, a failed page fetch removes the
 * older page, no `.part` file is left behind, only transfers that another attempt could mend are
 * retried, and a StopRequest ends the work. Two plain tests at the end cover the CA bundle built
 * by curl_transfer and WhyNotAPicture's judgement of a body.
 */
#include "web/page_fetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/certificates.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/environment.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "web/curl_transfer.h"
#include "web/picture_check.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using test::RecordedRequest;
using test::Reply;

// Wraps std::filesystem::exists so that checks read as one word; this form follows links, so a
// link to a missing file counts as absent.
bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Bytes of every value, NUL included, in an order that no off-by-one or reordering survives.
std::string VariedBytes(size_t size) {
    // The fixed seed gives every run the same bytes, so a failing comparison can be repeated
    // exactly.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    // Masking with 0xff leaves every byte value possible, NUL among them.
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The value of the User-Agent line of a recorded request head.
std::string UserAgentOf(const std::string& head) {
    // The key starts with CRLF so that only a header at the start of a line matches, never the
    // same words inside another header's value; the key is 14 bytes long.
    const std::string key = "\r\nUser-Agent: ";
    const size_t start = head.find(key);
    // A head without a User-Agent line gives an empty string, which the callers then check against
    // the known list.
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    // The value runs from just past the key to the next CRLF; e.g. a key found at offset 20 puts
    // the value's start at 34.
    return head.substr(from, head.find("\r\n", from) - from);
}

// True only for an exact, byte-for-byte member of PageFetcher::kUserAgents.
bool IsKnownUserAgent(const std::string& text) {
    return std::find(PageFetcher::kUserAgents.begin(), PageFetcher::kUserAgents.end(), text) !=
           PageFetcher::kUserAgents.end();
}

class PageFetcherTest : public ::testing::Test {
protected:
    // Short enough that a failing test ends soon, long enough for a loaded machine.
    static FetcherOptions QuickOptions() {
        FetcherOptions options;
        // Two seconds to connect, so a refused or unreachable address fails quickly.
        options.connect_timeout = 2000ms;
        options.low_speed_time = 2s;
        // Two retries allow at most three attempts per fetch, which is the figure the retry cases
        // below count to.
        options.retries = 2;
        // No pause between attempts keeps the retry tests fast; the one test that needs a pause
        // sets its own.
        options.retry_pause = 0ms;
        return options;
    }

    test::TempDir dir_;
    // Initialised from dir_, which is declared just above and so already exists; swapping the two
    // members would use dir_ before it is built.
    const std::string page_ = dir_.File("page.html");
};

TEST_F(PageFetcherTest, SendsRequestLineHostUserAgentAndTheHeaderBlockOnly) {
    RawHttpServer server([](const RecordedRequest&) {
        // A cookie offered here must not come back with the next request.
        Reply reply = Reply::Ok("<html></html>");
        reply.headers.emplace_back("Set-Cookie", "session=1; Path=/");
        return reply;
    });
    // One fetcher serves both requests, so a cookie it kept would appear in the second request's
    // head and break the exact comparison below.
    PageFetcher fetcher(QuickOptions());
    // The target keeps its percent escape and its query, so the exact head check also shows that
    // the target is sent unchanged.
    const std::string target = "/search?q=a%20b&p=2";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(fetcher.FetchPageToFile(server.Url(target), page_)) << fetcher.LastError();
        EXPECT_TRUE(fetcher.LastError().empty());
    }

    const auto requests = server.Requests();
    // Exactly two requests: nothing extra, such as a retry or a preflight, reached the server.
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
        // The agent is chosen per request, so it is read back from each head and then built into
        // the expected text.
        const std::string user_agent = UserAgentOf(request.raw);
        EXPECT_TRUE(IsKnownUserAgent(user_agent)) << user_agent;
        // Equality of the whole head also rules out any header line beyond these.
        EXPECT_EQ(request.raw, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(server.port()) + "\r\nUser-Agent: " + user_agent +
                                   "\r\n" + std::string(PageFetcher::kHeaderBlock) + "\r\n");
    }
}

TEST_F(PageFetcherTest, IgnoresProxiesNamedInTheEnvironment) {
    test::RefusingPort proxy;
    const std::string proxy_url = proxy.Url("");
    test::ScopedEnvironment http("http_proxy", proxy_url.c_str());
    test::ScopedEnvironment all("all_proxy", proxy_url.c_str());
    test::ScopedEnvironment all_upper("ALL_PROXY", proxy_url.c_str());
    test::ScopedEnvironment bypass("no_proxy", nullptr);
    test::ScopedEnvironment bypass_upper("NO_PROXY", nullptr);

    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("direct"); });
    PageFetcher fetcher(QuickOptions());
    EXPECT_TRUE(fetcher.FetchPageToFile(server.Url("/"), page_)) << fetcher.LastError();
    EXPECT_EQ(test::ReadFileBytes(page_), "direct");
}

TEST_F(PageFetcherTest, PicksEveryUserAgentOverManyRequests) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("x"); });
    PageFetcher fetcher(QuickOptions());
    // Missing one of five in 100 fair picks has a chance of about 1e-9.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(fetcher.FetchPageToFile(server.Url("/"), page_));

    // The set holds one entry per distinct agent; its size equals the list's only if every agent
    // was picked at least once and none outside the list appeared.
    std::set<std::string> seen;
    for (const RecordedRequest& request : server.Requests()) {
        const std::string user_agent = UserAgentOf(request.raw);
        EXPECT_TRUE(IsKnownUserAgent(user_agent)) << user_agent;
        seen.insert(user_agent);
    }
    EXPECT_EQ(seen.size(), PageFetcher::kUserAgents.size());
}

TEST_F(PageFetcherTest, DownloadLeavesOutThePageHeadersAndPagesGetThemBack) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("GIF89a data"); });
    PageFetcher fetcher(QuickOptions());
    // A page, then a picture download, then a page: the middle request must differ and the last
    // must show the page headers came back.
    ASSERT_TRUE(fetcher.FetchPageToFile(server.Url("/one"), page_));
    ASSERT_TRUE(fetcher.DownloadFileTo(server.Url("/picture.jpg"), dir_.File("picture.jpg")));
    ASSERT_TRUE(fetcher.FetchPageToFile(server.Url("/two"), page_));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string block(PageFetcher::kHeaderBlock);
    EXPECT_NE(requests[0].raw.find(block), std::string::npos);
    EXPECT_EQ(requests[1].raw.find("Accept-Encoding"), std::string::npos) << requests[1].raw;
    EXPECT_NE(requests[1].raw.find("\r\nAccept: */*\r\n"), std::string::npos) << requests[1].raw;
    EXPECT_TRUE(IsKnownUserAgent(UserAgentOf(requests[1].raw)));
    EXPECT_NE(requests[2].raw.find(block), std::string::npos) << requests[2].raw;
}

TEST_F(PageFetcherTest, StoresEveryCompleteResponseByteForByte) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"empty body", 200, ""},
        {"short page", 200, "<html>\r\n<p>ok</p>\r\n</html>\r\n"},
        {"2 MB with NUL bytes", 200, VariedBytes(2 * 1024 * 1024 + 17)},
        {"not found page", 404, "<html>gone</html>"},
        {"other client error", 410, "<html>gone for good</html>"},
    };
    RawHttpServer server([&](const RecordedRequest& request) {
        // The target is a slash and the case index; e.g. "/2" selects the 2 MB case. The reason
        // phrase is arbitrary text.
        const Case& c = cases[std::stoi(request.target.substr(1))];
        return Reply::Status(c.status, "Whatever", c.body);
    });
    PageFetcher fetcher(QuickOptions());
    // One fetcher for all cases, so each case also checks that the previous one left no state
    // behind.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // An older, longer page must not shine through.
        test::WriteFileBytes(page_, std::string(3 * 1024 * 1024, 'o'));
        // The 404 and 410 cases count as fetched too: any body of a complete answer is stored as
        // the page.
        EXPECT_TRUE(fetcher.FetchPageToFile(server.Url("/" + std::to_string(i)), page_))
            << fetcher.LastError();
        ASSERT_TRUE(Exists(page_));
        // A comparison inside EXPECT_TRUE avoids printing megabytes of binary on a mismatch; the
        // size check after it gives a readable figure.
        EXPECT_TRUE(test::ReadFileBytes(page_) == cases[i].body);
        EXPECT_EQ(std::filesystem::file_size(page_), cases[i].body.size());
    }
    // One request per case, so no complete answer was retried, error statuses included.
    EXPECT_EQ(server.RequestCount(), static_cast<int>(std::size(cases)));
}

TEST_F(PageFetcherTest, RefusedConnectionFailsAndRemovesTheOlderPage) {
    test::RefusingPort refusing;
    // An older page is written first so that its removal on failure can be seen.
    test::WriteFileBytes(page_, "page from before");
    PageFetcher fetcher(QuickOptions());
    EXPECT_FALSE(fetcher.FetchPageToFile(refusing.Url("/"), page_));
    EXPECT_FALSE(Exists(page_));
    // A failed fetch leaves a non-empty LastError, which the next success below clears.
    EXPECT_FALSE(fetcher.LastError().empty());

    // The same fetcher recovers on the next good address.
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("fine"); });
    EXPECT_TRUE(fetcher.FetchPageToFile(server.Url("/"), page_));
    EXPECT_EQ(test::ReadFileBytes(page_), "fine");
    EXPECT_TRUE(fetcher.LastError().empty());
}

TEST_F(PageFetcherTest, BrokenTransfersAreTriedTwiceMore) {
    const std::string body = VariedBytes(50000);
    struct Case {
        // The number of leading requests that get a broken reply; with two retries, 1 gives 2
        // requests, 2 gives 3, and 1000 uses up all 3 attempts and fails.
        int broken_attempts;
        bool fetched;
        int requests;
    } cases[] = {
        {1, true, 2},
        {2, true, 3},
        {1000, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken_attempts);
        RawHttpServer server([&](const RecordedRequest& request) {
            // request.index counts this server's requests from 0, so only the first
            // broken_attempts requests are broken.
            if (request.index < c.broken_attempts) return Reply::Broken(body, 1000);
            return Reply::Ok(body);
        });
        test::WriteFileBytes(page_, "page from before");
        // A new server and fetcher per case, so the request counts start at zero.
        PageFetcher fetcher(QuickOptions());
        EXPECT_EQ(fetcher.FetchPageToFile(server.Url("/p"), page_).complete, c.fetched);
        EXPECT_EQ(server.RequestCount(), c.requests);
        if (c.fetched) {
            EXPECT_TRUE(test::ReadFileBytes(page_) == body);
        } else {
            EXPECT_FALSE(Exists(page_));
            EXPECT_FALSE(fetcher.LastError().empty());
        }
    }
}

TEST_F(PageFetcherTest, StalledTransferTimesOutAndIsTriedAgain) {
    RawHttpServer server([](const RecordedRequest& request) {
        // Only the first request stalls and the second answers in full, so two requests show one
        // timeout followed by one success.
        if (request.index == 0) return Reply::Stall("0123456789", 1);
        return Reply::Ok("0123456789");
    });
    FetcherOptions options = QuickOptions();
    // One second of low speed ends the stalled attempt sooner than QuickOptions' two seconds
    // would.
    options.low_speed_time = 1s;
    PageFetcher fetcher(options);
    EXPECT_TRUE(fetcher.FetchPageToFile(server.Url("/"), page_)) << fetcher.LastError();
    EXPECT_EQ(test::ReadFileBytes(page_), "0123456789");
    EXPECT_EQ(server.RequestCount(), 2);
    // The fetcher gave up on the stall itself; the server's own limit did not end it.
    EXPECT_TRUE(server.WaitForStallsEndedByClient(1, 10s));
    EXPECT_EQ(server.StallsEndedByClient(), 1);
}

TEST_F(PageFetcherTest, StopRequestAbortsTheTransferUnderWay) {
    RawHttpServer server(
        [](const RecordedRequest&) { return Reply::Stall(std::string(1000, 'x'), 10); });
    StopRequest stop;
    FetcherOptions options = QuickOptions();
    options.stop = &stop;
    // Longer than the server's stall limit: only the stop request can end this transfer early.
    options.low_speed_time = RawHttpServer::kStallLimit + 10s;
    test::WriteFileBytes(page_, "page from before");

    // The stopper waits until the request has reached the server, then 100 ms more so that the
    // transfer is under way; if no request comes within 10 s, it stops anyway so that the test
    // cannot hang.
    std::thread stopper([&] {
        if (server.WaitForRequests(1, 10s)) std::this_thread::sleep_for(100ms);
        stop.Request();
    });
    PageFetcher fetcher(options);
    const bool fetched = fetcher.FetchPageToFile(server.Url("/slow"), page_).complete;
    // Joined before the checks, so the stop has surely been requested by then.
    stopper.join();

    EXPECT_FALSE(fetched);
    EXPECT_FALSE(Exists(page_));
    // One request only: a stopped transfer is not retried.
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_TRUE(server.WaitForStallsEndedByClient(1, 10s));
    EXPECT_EQ(server.StallsEndedByClient(), 1);
}

TEST_F(PageFetcherTest, StopRequestBeforeTheFetchSendsNothing) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("x"); });
    StopRequest stop;
    // Requested before the fetcher exists, so both calls must fail without opening a connection,
    // as the connection count of 0 confirms.
    stop.Request();
    FetcherOptions options = QuickOptions();
    options.stop = &stop;
    // The older page is still removed even though no request is made.
    test::WriteFileBytes(page_, "page from before");
    PageFetcher fetcher(options);
    EXPECT_FALSE(fetcher.FetchPageToFile(server.Url("/"), page_));
    EXPECT_FALSE(fetcher.DownloadFileTo(server.Url("/p.jpg"), dir_.File("p.jpg")));
    EXPECT_FALSE(Exists(page_));
    EXPECT_FALSE(Exists(dir_.File("p.jpg")));
    EXPECT_EQ(server.ConnectionCount(), 0);

    // Cleared again, the flag lets the same fetcher work.
    stop.Clear();
    EXPECT_TRUE(fetcher.FetchPageToFile(server.Url("/"), page_));
}

TEST_F(PageFetcherTest, StopRequestDuringAFailedAttemptPreventsTheRetry) {
    StopRequest stop;
    RawHttpServer server([&](const RecordedRequest&) {
        // The stop is requested from inside the server's reply, so it is set while the first
        // attempt is failing; with a one-second retry pause, the single request counted shows that
        // no retry followed.
        stop.Request();
        return Reply::Broken("0123456789", 2);
    });
    FetcherOptions options = QuickOptions();
    options.stop = &stop;
    options.retry_pause = 1000ms;
    PageFetcher fetcher(options);
    EXPECT_FALSE(fetcher.FetchPageToFile(server.Url("/"), page_));
    EXPECT_FALSE(Exists(page_));
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(PageFetcherTest, FollowsUpToTenRedirects) {
    // /hop/N redirects to /hop/N-1 through each kind of redirect in turn; /hop/0 is the page.
    RawHttpServer server([](const RecordedRequest& request) {
        // Checked before the number is parsed, because stoi on what follows "/to-f" would throw.
        if (request.target == "/to-file") return Reply::Redirect(302, "file:///etc/hostname");
        // substr(5) skips "/hop/"; e.g. /hop/10 gives left 10 and the status kStatuses[0], 301,
        // pointing at /hop/9.
        const int left = std::stoi(request.target.substr(5));
        if (left == 0) return Reply::Ok("arrived");
        static constexpr int kStatuses[] = {301, 302, 303, 307, 308};
        return Reply::Redirect(kStatuses[left % 5], "/hop/" + std::to_string(left - 1));
    });
    struct Case {
        std::string target;
        bool fetched;
        int requests;
    } cases[] = {
        {"/hop/1", true, 2},
        {"/hop/10", true, 11},
        {"/hop/11", false, 11},  // a redirect loop gets the same answer again: no retry
        {"/to-file", false, 1},  // never leaves http and https
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        PageFetcher fetcher(QuickOptions());
        // The server is shared by all cases, so counts are taken as differences from this value.
        const int before = server.RequestCount();
        EXPECT_EQ(fetcher.FetchPageToFile(server.Url(c.target), page_).complete, c.fetched);
        EXPECT_EQ(server.RequestCount() - before, c.requests);
        if (c.fetched) {
            EXPECT_EQ(test::ReadFileBytes(page_), "arrived");
        } else {
            EXPECT_FALSE(Exists(page_));
        }
    }
}

TEST_F(PageFetcherTest, KeepsTheConnectionBetweenPages) {
    RawHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/missing") return Reply::Status(404, "Not Found", "none");
        return Reply::Ok("page " + request.target);
    });
    PageFetcher fetcher(QuickOptions());
    // The 404 in the middle is a stored page here too, so every call succeeds.
    for (const char* target : {"/a", "/missing", "/b"}) {
        ASSERT_TRUE(fetcher.FetchPageToFile(server.Url(target), page_)) << target;
    }
    EXPECT_EQ(server.RequestCount(), 3);
    // One connection for three requests: neither a page nor the 404 answer closed it.
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(PageFetcherTest, RejectsAddressesItCannotFetch) {
    // Empty, malformed, bracket-unclosed and non-http(s) addresses; each must fail with an error,
    // remove the older page and create no picture.
    for (const std::string address : {"", "no address", "http://", "http://[::1",
                                      "ftp://127.0.0.1/x", "file:///etc/hostname"}) {
        SCOPED_TRACE(address);
        test::WriteFileBytes(page_, "page from before");
        PageFetcher fetcher(QuickOptions());
        EXPECT_FALSE(fetcher.FetchPageToFile(address, page_));
        EXPECT_FALSE(Exists(page_));
        EXPECT_FALSE(fetcher.LastError().empty());
        EXPECT_FALSE(fetcher.DownloadFileTo(address, dir_.File("p.jpg")));
        EXPECT_FALSE(Exists(dir_.File("p.jpg")));
    }
}

TEST_F(PageFetcherTest, PageIntoAMissingFolderFailsWithoutARequest) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("x"); });
    PageFetcher fetcher(QuickOptions());
    // The page's folder does not exist, so the fetch fails before any request reaches the server.
    EXPECT_FALSE(fetcher.FetchPageToFile(server.Url("/"), dir_.File("missing/page.html")));
    EXPECT_FALSE(fetcher.LastError().empty());
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(PageFetcherTest, DownloadWritesTheWholeFile) {
    // Starts with the bytes that the PictureCheck cases below list as JPEG, followed by 300 KB of
    // varied bytes.
    const std::string picture = "\xFF\xD8\xFF" + VariedBytes(300 * 1024);
    RawHttpServer server([&](const RecordedRequest&) { return Reply::Ok(picture); });
    const std::string path = dir_.File("picture.jpg");
    PageFetcher fetcher(QuickOptions());
    ASSERT_TRUE(fetcher.DownloadFileTo(server.Url("/picture.jpg"), path)) << fetcher.LastError();
    EXPECT_TRUE(test::ReadFileBytes(path) == picture);
    // No file with the `.part` name is left beside the finished download.
    EXPECT_FALSE(Exists(path + ".part"));
}

TEST_F(PageFetcherTest, FailedDownloadLeavesNoFileAndNoPart) {
    RawHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/missing.jpg") return Reply::Status(404, "Not Found", "<html>");
        if (request.target == "/moved.jpg") return Reply::Redirect(302, "/missing.jpg");
        return Reply::Broken(std::string(5000, 'p'), 100);
    });
    struct Case {
        std::string target;
        // Requests per case: one for the 404, two for the redirect to it, and three for the broken
        // body, through the retries.
        int requests;
    } cases[] = {
        {"/missing.jpg", 1},  // an error status is an answer, not a network failure
        {"/moved.jpg", 2},
        {"/broken.jpg", 3},
    };
    const std::string path = dir_.File("picture.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        PageFetcher fetcher(QuickOptions());
        const int before = server.RequestCount();
        EXPECT_FALSE(fetcher.DownloadFileTo(server.Url(c.target), path));
        EXPECT_EQ(server.RequestCount() - before, c.requests);
        EXPECT_FALSE(Exists(path));
        EXPECT_FALSE(Exists(path + ".part"));
        EXPECT_FALSE(fetcher.LastError().empty());
    }

    // A picture saved earlier is not replaced by an error page.
    test::WriteFileBytes(path, "earlier picture");
    PageFetcher fetcher(QuickOptions());
    // A 404 for a picture leaves the earlier file as it was, unlike a failed page fetch, which
    // removes the older page.
    EXPECT_FALSE(fetcher.DownloadFileTo(server.Url("/missing.jpg"), path));
    EXPECT_EQ(test::ReadFileBytes(path), "earlier picture");
    EXPECT_FALSE(Exists(path + ".part"));
}

// The names in the test's folder, to see that nothing was left behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Each name is turned to UTF-8 with Utf8FromPath so that it can be compared with the
        // tests' UTF-8 strings.
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    }
    // Sorted so that the result can be compared with a fixed list whatever order the directory
    // gives.
    std::sort(names.begin(), names.end());
    return names;
}

// What the network can mend is tried again (a 5xx is no answer); what it
// cannot is given up at once. `page` false: the same as a picture.
TEST_F(PageFetcherTest, RetriesOnlyWhatAnotherAttemptCanMend) {
    struct Case {
        const char* name;
        std::function<Reply(const RecordedRequest&)> reply;
        bool page;
        // The expected result: kind tells an answer from no answer, complete whether the file was
        // kept, and attempts counts the requests made.
        FetchResult::Kind kind;
        bool complete;
        int attempts;
    } cases[] = {
        {"503 three times", [](const RecordedRequest&) { return Reply::Status(503, "Busy", "x"); },
         true, FetchResult::Kind::kNoAnswer, false, 3},
        {"503 then the page",
         [](const RecordedRequest& r) {
             // Only the first request gets 503, so the second attempt stores the page.
             return r.index == 0 ? Reply::Status(503, "Busy", "x") : Reply::Ok("page");
         },
         true, FetchResult::Kind::kAnswered, true, 2},
        {"500 for a picture",
         [](const RecordedRequest&) { return Reply::Status(500, "Oops", "x"); }, false,
         FetchResult::Kind::kNoAnswer, false, 3},
        {"404 page is read", [](const RecordedRequest&) { return Reply::Status(404, "No", "x"); },
         true, FetchResult::Kind::kAnswered, true, 1},
        {"404 picture", [](const RecordedRequest&) { return Reply::Status(404, "No", "x"); }, false,
         FetchResult::Kind::kAnswered, false, 1},
        {"redirect loop", [](const RecordedRequest&) { return Reply::Redirect(302, "/loop"); },
         true, FetchResult::Kind::kNoAnswer, false, 1},
        {"redirect to another scheme",
         [](const RecordedRequest&) { return Reply::Redirect(302, "ftp://127.0.0.1/x"); }, true,
         FetchResult::Kind::kNoAnswer, false, 1},
        // An answer without a page is no answer, tried again like one; a
        // picture needs a 2xx status anyway.
        {"302 without a Location",
         [](const RecordedRequest&) { return Reply::Status(302, "Found", "moved"); }, true,
         FetchResult::Kind::kNoAnswer, false, 3},
        {"302 with an empty Location",
         [](const RecordedRequest&) { return Reply::Redirect(302, ""); }, true,
         FetchResult::Kind::kNoAnswer, false, 3},
        {"304 for a page",
         [](const RecordedRequest&) { return Reply::Status(304, "Not Modified", ""); }, true,
         FetchResult::Kind::kNoAnswer, false, 3},
        {"204 for a page",
         [](const RecordedRequest&) { return Reply::Status(204, "No Content", ""); }, true,
         FetchResult::Kind::kNoAnswer, false, 3},
        {"302 without a Location, picture",
         [](const RecordedRequest&) { return Reply::Status(302, "Found", "moved"); }, false,
         FetchResult::Kind::kAnswered, false, 1},
        {"200 with an empty body is a page", [](const RecordedRequest&) { return Reply::Ok(""); },
         true, FetchResult::Kind::kAnswered, true, 1},
        {"body beyond the bound",
         [](const RecordedRequest&) { return Reply::Ok(std::string(5000, 'b')); }, true,
         FetchResult::Kind::kNoAnswer, false, 1},
        {"endless fast body", [](const RecordedRequest&) { return Reply::Endless(65536, 0ms); },
         true, FetchResult::Kind::kNoAnswer, false, 1},
        {"endless picture", [](const RecordedRequest&) { return Reply::Endless(65536, 0ms); },
         false, FetchResult::Kind::kNoAnswer, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.reply);
        FetcherOptions options = QuickOptions();
        // Both limits are 4096 bytes, so the 5000-byte body and the endless bodies pass the bound
        // while the small bodies stay under it.
        options.max_page_bytes = 4096;
        options.max_picture_bytes = 4096;
        PageFetcher fetcher(options);
        const std::string path = dir_.File(c.page ? "page.html" : "p.jpg");
        // Both kinds use /loop, so the redirect-loop case points back at its own address.
        const FetchResult result = c.page ? fetcher.FetchPageToFile(server.Url("/loop"), path)
                                          : fetcher.DownloadFileTo(server.Url("/loop"), path);
        EXPECT_EQ(result.kind, c.kind) << result.error;
        EXPECT_EQ(result.complete, c.complete);
        EXPECT_EQ(result.attempts, c.attempts);
        // The file exists exactly when the result is complete, for every case.
        EXPECT_EQ(Exists(path), c.complete);
        server.Stop();
        // The page or picture itself is removed, so anything still in the folder was left over by
        // the fetch.
        std::filesystem::remove(path);
        EXPECT_TRUE(Names(platform::Utf8FromPath(dir_.path())).empty());
    }
}

// An answer that trickles in forever ends at the attempt's time bound (the
// low-speed rule alone would let it run: a byte arrives every 100 ms).
TEST_F(PageFetcherTest, AnAttemptEndsAtItsTimeBound) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Endless(1, 100ms); });
    FetcherOptions options = QuickOptions();
    // No retries: one attempt each for the page and the picture, each ending at 700 ms.
    options.retries = 0;
    options.page_timeout = 700ms;
    options.picture_timeout = 700ms;
    PageFetcher fetcher(options);
    const FetchResult page = fetcher.FetchPageToFile(server.Url("/"), page_);
    EXPECT_EQ(page.kind, FetchResult::Kind::kNoAnswer);
    EXPECT_FALSE(Exists(page_));
    const FetchResult picture = fetcher.DownloadFileTo(server.Url("/p.jpg"), dir_.File("p.jpg"));
    EXPECT_EQ(picture.kind, FetchResult::Kind::kNoAnswer);
    server.Stop();
    // Neither cut-off transfer left a file or temporary file behind.
    EXPECT_TRUE(Names(platform::Utf8FromPath(dir_.path())).empty());
}

// A file that cannot be written is a local failure, told apart from the
// marketplace's silence, naming the file and the system's reason.
TEST_F(PageFetcherTest, AFileThatCannotBeWrittenIsALocalFailure) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("x"); });
    PageFetcher fetcher(QuickOptions());
    const std::string page = dir_.File("missing/page.html");
    const FetchResult fetched = fetcher.FetchPageToFile(server.Url("/"), page);
    EXPECT_EQ(fetched.kind, FetchResult::Kind::kLocalFailure);
    EXPECT_NE(fetched.error.find(page), std::string::npos) << fetched.error;
    // The error carries the system's reason for the missing folder as well as the file's path.
    EXPECT_NE(fetched.error.find("No such file or directory"), std::string::npos);
    const FetchResult picture =
        fetcher.DownloadFileTo(server.Url("/p.jpg"), dir_.File("missing/p.jpg"));
    EXPECT_EQ(picture.kind, FetchResult::Kind::kLocalFailure);
    // Neither local failure sent a request.
    EXPECT_EQ(server.RequestCount(), 0);
}

// Links planted where the picture goes are never written through: the
// picture replaces a link of its own name, and the temporary file has a
// name no one can guess.
TEST_F(PageFetcherTest, APictureIsNeverWrittenThroughALink) {
    RawHttpServer server([](const RecordedRequest&) { return Reply::Ok("\xFF\xD8\xFFpicture"); });
    const std::string target = dir_.File("target.txt");
    test::WriteFileBytes(target, "keep me");
    const std::string path = dir_.File("31000007_01.jpg");
    std::error_code made;
    // A link is made at the `.part` name first; if this user cannot make links here, the test is
    // skipped.
    std::filesystem::create_symlink(target, path + ".part", made);
    if (made) GTEST_SKIP() << "this user may make no symbolic link here: " << made.message();
    // A second link at the picture's own name, pointing at the same file.
    std::filesystem::create_symlink(target, path);
    PageFetcher fetcher(QuickOptions());
    ASSERT_TRUE(fetcher.DownloadFileTo(server.Url("/p.jpg"), path)) << fetcher.LastError();
    // The link's target keeps its text: nothing was written through either link.
    EXPECT_EQ(test::ReadFileBytes(target), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(test::ReadFileBytes(path), "\xFF\xD8\xFFpicture");
    // The `.part` link is still there afterwards, so the download used some other temporary name,
    // and that name left nothing behind.
    EXPECT_EQ(Names(platform::Utf8FromPath(dir_.path())),
              (std::vector<std::string>{"31000007_01.jpg", "31000007_01.jpg.part", "target.txt"}));

    // The page file is not written through a link either.
    std::filesystem::create_symlink(target, page_);
    // The page path is now a link; the fetch is refused as a local failure rather than written
    // into the target.
    const FetchResult page = fetcher.FetchPageToFile(server.Url("/"), page_);
    EXPECT_EQ(page.kind, FetchResult::Kind::kLocalFailure);
    EXPECT_EQ(test::ReadFileBytes(target), "keep me");
}

// An extra CA file adds to what the system trusts: libcurl is handed one
// bundle, the system's part first (libcurl's default bundle, or where it has
// none, as Schannel has none, the system's trusted roots, since Schannel
// given any bundle trusts that bundle alone), then the file. A file that
// cannot be read gives no bundle, so that libcurl is handed the file itself
// and names it in its own failure.
TEST(CertificateBundle, HoldsWhatTheSystemTrustsThenTheExtraFile) {
    test::TempDir dir;
    // PEM-shaped text: the bundle is compared only as bytes, so no valid certificate is needed.
    const std::string extra = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    test::WriteFileBytes(dir.File("extra.pem"), extra);

    std::string system;
    const std::string default_bundle = curl_transfer::SystemCaBundle();
    // An empty default bundle path means that libcurl has none, so the system part is expected to
    // come from the platform's root store.
    if (default_bundle.empty()) {
        system = platform::SystemRootCertificates();
    } else {
        int error = 0;
        ASSERT_TRUE(platform::ReadFile(default_bundle, system, error)) << default_bundle;
    }
    EXPECT_EQ(curl_transfer::SystemCertificates(), system);
    const std::string bundle = curl_transfer::ExtraCertificateBundle(dir.File("extra.pem"));
    // A newline goes between the parts only when the system part is non-empty and lacks a final
    // one; e.g. a system part "A" gives "A\n" followed by the file.
    const bool separated = system.empty() || system.back() == '\n';
    const std::string expected = system + (separated ? "" : "\n") + extra;
    EXPECT_TRUE(bundle == expected)
        << "a bundle of " << bundle.size() << " bytes, not " << system.size()
        << " of the system's and " << extra.size() << " of the file";

    // A folder named like a PEM file and a missing file are both unreadable, and each must give an
    // empty bundle.
    std::filesystem::create_directory(dir.path() / "folder.pem");
    for (const char* unreadable : {"missing.pem", "folder.pem"}) {
        EXPECT_EQ(curl_transfer::ExtraCertificateBundle(dir.File(unreadable)), "") << unreadable;
    }
}

// A picture is what its first bytes say, in a type that does not say
// otherwise (the downloads themselves: parallel_downloads_test.cpp).
TEST(PictureCheck, TakesJpegPngGifAndWebpOnly) {
    // Built with an explicit length of 16 because the bytes hold NULs, which would end a plain
    // literal early.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    struct Case {
        // The type is a Content-Type value and the head is the body's first bytes.
        const char* name;
        std::string type;
        std::string head;
        bool picture;
    } cases[] = {
        {"JPEG", "image/jpeg", "\xFF\xD8\xFF\xE0", true},
        {"PNG", "image/png", png, true},
        {"GIF87a", "image/gif", "GIF87a\x01\x00", true},
        {"GIF89a", "image/gif", "GIF89a\x01\x00", true},
        {"WebP", "image/webp", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), true},
        {"no type", "", "\xFF\xD8\xFF", true},
        {"a byte stream", "application/octet-stream", "\xFF\xD8\xFF", true},
        {"type in capitals with parameters", " Image/JPEG ; q=1", "\xFF\xD8\xFF", true},
        {"a JPEG of another image type", "image/png", "\xFF\xD8\xFF", true},
        {"an HTML page", "text/html; charset=utf-8", "<!DOCTYPE html>", false},
        {"an HTML page without a type", "", "<html><head>", false},
        {"an HTML page as image/jpeg", "image/jpeg", "<html><head>", false},
        {"JPEG bytes as text/html", "text/html", "\xFF\xD8\xFF", false},
        {"JPEG bytes as JSON", "application/json", "\xFF\xD8\xFF", false},
        {"an empty body", "image/jpeg", "", false},
        {"an empty body without a type", "", "", false},
        {"JPEG cut to two bytes", "image/jpeg", "\xFF\xD8", false},
        {"PNG without its last byte", "image/png", png.substr(0, 7), false},
        {"GIF of another version", "image/gif", "GIF88a", false},
        {"RIFF of another kind", "", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), false},
        {"RIFF cut short", "", "RIFF\x24", false},
    };
    for (const Case& c : cases) {
        // An empty reason means a picture; otherwise the reason says why not, as the two exact
        // messages below show.
        const std::string why = WhyNotAPicture(c.type, c.head);
        EXPECT_EQ(why.empty(), c.picture) << c.name << ": " << why;
    }
    EXPECT_EQ(WhyNotAPicture("text/html", "<html>"), "not a picture: its type is text/html");
    EXPECT_EQ(WhyNotAPicture("", ""), "not a picture: the body is empty");
}

}  // namespace
}  // namespace zelvo
