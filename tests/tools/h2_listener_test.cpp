// The sample marketplace's HTTP/2 listener for pictures, and the picture
// downloads over it: a product's pictures share one multiplexed connection,
// with their own names and bytes; a client without HTTP/2 is refused.
#include "sample-market/h2_listener.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sample-market/pictures.h"
#include "support/sample_market_process.h"
#include "support/temp_dir.h"
#include "web/page_fetcher.h"
#include "web/parallel_downloads.h"

#ifndef ZELVO_SAMPLE_MARKET
#error "the sample marketplace's path must be given"
#endif

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using sample::Answer;
using sample::H2Listener;

std::string Bytes(std::string_view target) {
    // The JPEG start-of-image bytes, the target's name and 30000 copies of its last character.
    // Each target gets its own large body, so a picture saved under the wrong name shows.
    return "\xFF\xD8\xFF picture " + std::string(target) + std::string(30000, target.back());
}

// A listener with the throwaway certificate (written to ca.pem in `dir` for
// the client), answering every target with Bytes() except /missing.jpg, and
// noting each request's connection (one thread each).
struct H2Fixture {
    explicit H2Fixture(const test::TempDir& dir)
        : certificate(*sample::MakeThrowawayCertificate()), listener(certificate) {
        // The client's CA file exists before any request is made.
        std::ofstream(dir.File("ca.pem")) << certificate.pem;
        port = listener.Bind(0);
        // Each connection's requests run on its own thread, so the set of thread ids counts
        // connections.
        listener.Start([this](std::string_view target) {
            {
                // Handler threads write these while the test thread reads them under the same
                // lock.
                std::lock_guard<std::mutex> lock(mutex);
                connections.insert(std::this_thread::get_id());
                ++requests;
            }
            if (target == "/missing.jpg") return Answer{404, "text/plain", "no such picture\n"};
            return Answer{200, "image/jpeg", Bytes(target)};
        });
    }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }

    sample::ThrowawayCertificate certificate;
    H2Listener listener;
    int port = -1;
    std::mutex mutex;
    std::set<std::thread::id> connections;
    int requests = 0;
};

FetcherOptions Trusting(const test::TempDir& dir) {
    FetcherOptions options;
    options.ca_file = dir.File("ca.pem");
    options.connect_timeout = 5000ms;
    // With no retries, the 404 and the failure after Stop each take exactly one request.
    options.retries = 0;
    return options;
}

// One ParallelDownloads serves all three batches, so its connection can carry over from product to
// product.
TEST(PicturesOverHttp2, ABatchSharesOneConnectionFromProductToProduct) {
    test::TempDir dir;
    H2Fixture server(dir);
    ASSERT_GT(server.port, 0);
    ParallelDownloads downloads(Trusting(dir));
    for (const std::string product : {"a", "b", "c"}) {
        std::vector<DownloadRequest> batch;
        for (int i = 1; i <= 10; ++i) {
            const std::string name = product + std::to_string(i) + ".jpg";
            batch.push_back({server.Url("/" + name), dir.File(name)});
        }
        // The missing picture goes last, at index 10 of every batch.
        batch.push_back({server.Url("/missing.jpg"), dir.File(product + "-missing.jpg")});
        downloads.Start(batch);
        const std::vector<FetchResult> ended = downloads.Finish();
        ASSERT_EQ(ended.size(), 11u);
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_TRUE(ended[i].complete) << ended[i].error;
            // The part from the last "/" is the target the handler saw, e.g. "/a1.jpg".
            EXPECT_EQ(test::ReadFileBytes(batch[i].path),
                      Bytes(batch[i].address.substr(batch[i].address.rfind('/'))));
        }
        EXPECT_FALSE(ended[10].complete);
        EXPECT_EQ(ended[10].status, 404);
        // A 404 leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(batch[10].path));
    }
    {
        std::lock_guard<std::mutex> lock(server.mutex);
        // Three batches of eleven requests each.
        EXPECT_EQ(server.requests, 33);
        EXPECT_EQ(server.connections.size(), 1u);
    }
    // The listener stops (cutting the connection) while the client still
    // holds it open; a stop that waited for the client would hang here.
    server.listener.Stop();
    // With the listener gone, the download fails and writes nothing.
    downloads.Start({{server.Url("/late.jpg"), dir.File("late.jpg")}});
    EXPECT_FALSE(downloads.Finish().at(0).complete);
    EXPECT_FALSE(std::filesystem::exists(dir.File("late.jpg")));
}

TEST(PicturesOverHttp2, AClientWithoutHttp2IsRefused) {
    test::TempDir dir;
    H2Fixture server(dir);
    ASSERT_GT(server.port, 0);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    const std::string url = server.Url("/p1.jpg");
    const std::string ca = dir.File("ca.pem");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    // Only HTTP/1.1 is offered, which this listener refuses.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char*, size_t size, size_t count, void*) { return size * count; });
    EXPECT_NE(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    std::lock_guard<std::mutex> lock(server.mutex);
    // The refusal comes before any request reaches the handler.
    EXPECT_EQ(server.requests, 0);
}

// zelvo-sample-market --picture-h2: the second line gives the listener, the
// pages name it for the pictures, and it serves their bytes.
TEST(PicturesOverHttp2, TheSampleMarketplaceNamesItsHttp2ListenerForThePictures) {
    // "--picture-kb 8" matches the size passed to SizedPictureBytes below.
    test::SampleMarketProcess market(ZELVO_SAMPLE_MARKET, {"--picture-h2", "--picture-kb", "8"});
    ASSERT_TRUE(market.ok());
    const std::string h2 = market.NextLine();
    ASSERT_TRUE(std::regex_match(h2, std::regex("https://127\\.0\\.0\\.1:[0-9]+/"))) << h2;
    // The picture listener is a different address from the page server's base.
    ASSERT_NE(h2, market.base());

    test::TempDir dir;
    FetcherOptions options;
    options.ca_file = market.CaFile();
    PageFetcher pages(options);
    const std::string listing = dir.File("listing.html");
    ASSERT_TRUE(pages.FetchPageToFile(market.base() + "r/-O1/?", listing).complete);
    std::smatch found;
    const std::string html = test::ReadFileBytes(listing);
    ASSERT_TRUE(
        std::regex_search(html, found, std::regex("\"(https://[^\"]+/img/[^\"]+\\.jpg)\"")));
    const std::string address = found[1];
    // rfind at position 0 returning 0 means the address starts with h2.
    EXPECT_EQ(address.rfind(h2, 0), 0u) << address;

    ParallelDownloads downloads(options);
    downloads.Start({{address, dir.File("01.jpg")}});
    const std::vector<FetchResult> results = downloads.Finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].complete) << results[0].error;
    const std::string path = address.substr(h2.size() - 1);
    EXPECT_EQ(test::ReadFileBytes(dir.File("01.jpg")), sample::SizedPictureBytes(path, 8));
}

}  // namespace
}  // namespace zelvo
