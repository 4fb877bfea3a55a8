// zelvo-sample-market's --outage, with the marketplace run as a program on
// 127.0.0.1 and read through the program's own fetcher: answers up to the
// chosen request, refused connections on every port during the outage, the
// same answers afterwards, and a clean end at any moment.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sample_market_process.h"
#include "support/temp_dir.h"
#include "web/page_fetcher.h"

#ifndef ZELVO_SAMPLE_MARKET
#error "the sample marketplace's path must be given"
#endif

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::SampleMarketProcess;

// The port of "scheme://127.0.0.1:PORT/..."; -1 when there is none.
int PortOf(const std::string& address) {
    const std::string host = "127.0.0.1:";
    const size_t at = address.find(host);
    if (at == std::string::npos) return -1;
    return std::atoi(address.c_str() + at + host.size());
}

// True when a connection to 127.0.0.1:port is refused (rather than accepted,
// or left hanging: the attempt is bounded).
bool Refused(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
                         errno == ECONNREFUSED;
    close(fd);
    return refused;
}

// Polls `done` every 50 ms until it holds or `limit` passes.
template <typename Condition>
bool Eventually(Condition done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// One request made by the fetcher: its result and, when complete, the body.
struct Got {
    FetchResult result;
    std::string body;
};

class Client {
public:
    explicit Client(const std::string& ca_file) : fetcher_(Options(ca_file)) {}

    Got Page(const std::string& address) {
        Got got{fetcher_.FetchPageToFile(address, dir_.File("page")), ""};
        if (got.result) got.body = test::ReadFileBytes(dir_.File("page"));
        return got;
    }
    Got Picture(const std::string& address) {
        Got got{fetcher_.DownloadFileTo(address, dir_.File("picture")), ""};
        if (got.result) got.body = test::ReadFileBytes(dir_.File("picture"));
        return got;
    }

private:
    // One attempt per request, so that every request is one the marketplace counts.
    static FetcherOptions Options(const std::string& ca_file) {
        FetcherOptions options;
        options.ca_file = ca_file;
        options.retries = 0;
        options.connect_timeout = 5000ms;
        options.low_speed_time = 5s;
        options.page_timeout = 10000ms;
        options.picture_timeout = 10000ms;
        return options;
    }

    test::TempDir dir_;
    PageFetcher fetcher_;
};

void ExpectAnswered(const Got& got, const std::string& what) {
    EXPECT_TRUE(got.result.answered() && got.result.status == 200 && got.result.complete)
        << what << ": " << got.result.error;
    EXPECT_FALSE(got.body.empty()) << what;
}

// No answer at all: the connection (a kept-alive one included) is refused or cut.
void ExpectRefused(const Got& got, const std::string& what) {
    EXPECT_FALSE(got.result.answered()) << what << " was answered";
    EXPECT_EQ(got.result.kind, FetchResult::Kind::kNoAnswer) << what;
    EXPECT_NE(got.result.error.find("Couldn't connect"), std::string::npos)
        << what << ": " << got.result.error;
}

struct OutageCase {
    const char* name;
    std::vector<std::string> extra;
};

// Three requests are answered (a page, a picture over https, the home page),
// counted across both listeners with --http; then no port takes connections
// and requests on the fetcher's kept-alive connections get no answer; after
// the outage the same ports give the same bytes under the same certificate.
TEST(SampleMarketOutage, RefusesEveryPortThenServesTheSameBytesAgain) {
    const OutageCase cases[] = {
        {"https only", {}},
        {"pages over http", {"--http"}},
    };
    for (const OutageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra = {"--outage", "3:2"};
        extra.insert(extra.end(), c.extra.begin(), c.extra.end());
        SampleMarketProcess market(ZELVO_SAMPLE_MARKET, extra);
        ASSERT_TRUE(market.ok()) << "no base address";
        std::optional<Client> fetching(std::in_place, market.CaFile());
        Client& client = *fetching;

        const std::string item_address = market.base() + "item/31000014/";
        const Got item = client.Page(item_address);
        ExpectAnswered(item, "the product page");
        const size_t at = item.body.find("https://127.0.0.1:");
        ASSERT_NE(at, std::string::npos);
        const std::string picture_address =
            item.body.substr(at, item.body.find(".jpg", at) + 4 - at);
        const Got picture = client.Picture(picture_address);
        ExpectAnswered(picture, "the picture " + picture_address);
        const Got home = client.Page(market.base());
        ExpectAnswered(home, "the home page");
        const auto answered_third = std::chrono::steady_clock::now();

        ExpectRefused(client.Page(market.base()), "the home page after three requests");
        ExpectRefused(client.Picture(picture_address), "the picture after three requests");
        const std::vector<int> ports = {PortOf(market.base()), PortOf(picture_address)};
        for (const int port : ports) EXPECT_TRUE(Refused(port)) << "port " << port;

        std::optional<Got> again;
        ASSERT_TRUE(Eventually(
            [&] {
                Got got = client.Page(market.base());
                if (got.result.answered()) again = std::move(got);
                return again.has_value();
            },
            15s))
            << "the marketplace did not come back";
        EXPECT_GE(std::chrono::steady_clock::now() - answered_third, 1s)
            << "the outage was far shorter than 2 s";
        ExpectAnswered(*again, "the home page after the outage");
        EXPECT_EQ(again->body, home.body);
        const Got picture_again = client.Picture(picture_address);
        ExpectAnswered(picture_again, "the picture after the outage");
        EXPECT_EQ(picture_again.body, picture.body);
        EXPECT_EQ(client.Page(item_address).body, item.body);
        for (const int port : ports) EXPECT_FALSE(Refused(port)) << "port " << port;

        // Closes the kept-alive connections, which would hold the marketplace's
        // threads until their time-out.
        fetching.reset();
        EXPECT_EQ(market.Stop(), 0) << "did not stop cleanly on SIGTERM";
    }
}

// An answer made by --fail is a request like any other: it counts towards the outage.
TEST(SampleMarketOutage, InjectedFailuresCountAsRequests) {
    SampleMarketProcess market(ZELVO_SAMPLE_MARKET, {"--fail", "/r/=503", "--outage", "2:60"});
    ASSERT_TRUE(market.ok());
    Client client(market.CaFile());
    ExpectAnswered(client.Page(market.base()), "the home page");
    const Got failed = client.Page(market.base() + "r/-O1/?");
    EXPECT_EQ(failed.result.error, "HTTP status 503");
    ExpectRefused(client.Page(market.base()), "the home page after two requests");
    EXPECT_EQ(market.Stop(), 0) << "did not stop cleanly on SIGTERM during the outage";
}

// Everything a plain connection to 127.0.0.1:port receives after `request`
// is sent, until the server closes it (or 10 s pass).
std::string Exchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t got;
        while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0) received.append(buffer, got);
    }
    close(fd);
    return received;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Two requests sent at once on one connection: the first is the last before
// the outage and is answered; the second, already waiting, is not.
TEST(SampleMarketOutage, ARequestWaitingBehindTheLastOneIsNotAnswered) {
    SampleMarketProcess market(ZELVO_SAMPLE_MARKET, {"--http", "--outage", "1:60"});
    ASSERT_TRUE(market.ok());
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string received = Exchange(PortOf(market.base()), request + request);
    EXPECT_EQ(Count(received, "HTTP/1.1 "), 1u) << received;
    EXPECT_EQ(received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << received;
    EXPECT_TRUE(Refused(PortOf(market.base())));
    EXPECT_EQ(market.Stop(), 0);
}

struct EndCase {
    const char* name;
    int signal;  // 0: none, the lifetime ends it
    const char* lifetime;
};

// SIGTERM, SIGINT and --lifetime each end the program with 0 in the middle of
// an outage (here one that starts at once and would last a minute).
TEST(SampleMarketOutage, EndsCleanlyDuringTheOutage) {
    const EndCase cases[] = {
        {"SIGTERM", SIGTERM, "600"},
        {"SIGINT", SIGINT, "600"},
        {"--lifetime", 0, "2"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess market(
            {ZELVO_SAMPLE_MARKET, "--port", "0", "--lifetime", c.lifetime, "--outage", "0:60"});
        ASSERT_TRUE(market.started());
        const std::string base = market.ReadLine(20s).value_or("");
        ASSERT_GT(PortOf(base), 0) << base;
        EXPECT_TRUE(Eventually([&] { return Refused(PortOf(base)); }, 10s))
            << "the outage did not start";
        if (c.signal != 0) market.Signal(c.signal);
        EXPECT_EQ(market.Wait(20s), 0);
    }
}

// A malformed --outage is refused before the marketplace starts.
TEST(SampleMarketOutage, MalformedValuesAreRefused) {
    test::TempDir dir;
    const char* values[] = {"3",    "3:",    ":2",    "x:2",    "-1:2",    "3:-1", "3:abc",
                            "3:2x", "3:1e3", "3:inf", "3:2..5", "3:86401", "1:2:3"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ChildProcess market(
            {ZELVO_SAMPLE_MARKET, "--port", "0", "--lifetime", "5", "--outage", value},
            {dir.File("out"), dir.File("err")});
        EXPECT_EQ(market.Wait(20s), 2);
        EXPECT_NE(test::ReadFileBytes(dir.File("err")).find("--outage"), std::string::npos);
    }
}

}  // namespace
}  // namespace zelvo
