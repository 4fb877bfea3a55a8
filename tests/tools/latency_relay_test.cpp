// zelvo-latency-relay run as a program on 127.0.0.1 in front of a small echo
// server: the bytes of every connection come back unchanged and in order, a
// shut write end is passed on both ways, the round trips take at least the
// time played, and the relay ends cleanly. Then the sample marketplace behind
// two relays, read through them over https.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sample-market/pictures.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "web/page_fetcher.h"

#ifndef ZELVO_LATENCY_RELAY
#error "the relay's path must be given"
#endif
#ifndef ZELVO_SAMPLE_MARKET
#error "the sample marketplace's path must be given"
#endif

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ChildProcess;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Every socket call of a test is bounded by these time-outs.
void Bound(int fd) {
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
}

// A connected socket to 127.0.0.1:port, or -1.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    Bound(fd);
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A port that was free a moment ago (bound to 0, then let go).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// An echo server on 127.0.0.1: sends back what each connection sends, and
// shuts its write end once the client has shut its own. It notes when it
// accepted each connection.
class EchoServer {
public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof(address);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(listener_, 16) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { Accept(); });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        for (std::thread& echo : echoes_) echo.join();
        close(listener_);
    }

    int port() const { return port_; }
    std::vector<Clock::time_point> accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    void Accept() {
        while (!stop_) {
            pollfd fd{listener_, POLLIN, 0};
            if (poll(&fd, 1, 50) != 1) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            {
                std::lock_guard lock(mutex_);
                accepted_.push_back(Clock::now());
            }
            echoes_.emplace_back([this, client] { Echo(client); });
        }
    }
    void Echo(int fd) {
        Bound(fd);
        char buffer[16384];
        while (!stop_) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 50) != 1) continue;
            const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                if (got == 0) shutdown(fd, SHUT_WR);
                break;
            }
            if (send(fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) break;
        }
        close(fd);
    }

    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> echoes_;  // only the accept thread adds to it
    std::mutex mutex_;
    std::vector<Clock::time_point> accepted_;
};

// zelvo-latency-relay on a port of its choosing; SIGTERM when the object goes
// (a --lifetime ends it even if the test is killed).
class RelayProcess {
public:
    RelayProcess(int target, int rtt_ms, int port = 0, const char* lifetime = "120")
        : process_({ZELVO_LATENCY_RELAY, "--target", std::to_string(target), "--rtt",
                    std::to_string(rtt_ms), "--port", std::to_string(port), "--lifetime",
                    lifetime}) {
        if (process_.started()) port_ = std::atoi(process_.ReadLine(20s).value_or("").c_str());
    }
    ~RelayProcess() { Stop(); }

    int port() const { return port_; }
    ChildProcess& process() { return process_; }
    // Its exit code after SIGTERM, or -1.
    int Stop(int signal = SIGTERM) {
        process_.Signal(signal);
        return process_.Wait(20s).value_or(-1);
    }

private:
    ChildProcess process_;
    int port_ = 0;
};

// Bytes that show any reordering, loss or change: a different stream per seed.
std::string Pattern(size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Sends `bytes` on `fd` and shuts its write end, while reading what comes back
// until the far end shuts its own (or 20 s pass): what was read, and whether
// the end was seen.
struct Echoed {
    std::string bytes;
    bool ended = false;
};
Echoed SendAndReadBack(int fd, const std::string& bytes) {
    std::thread writer([fd, &bytes] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + sent,
                                   std::min<size_t>(bytes.size() - sent, 7000), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
    });
    Echoed echoed;
    const auto end = Clock::now() + 20s;
    char buffer[65536];
    while (Clock::now() < end) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got == 0) echoed.ended = true;
        if (got <= 0) break;
        echoed.bytes.append(buffer, static_cast<size_t>(got));
    }
    writer.join();
    return echoed;
}

// One byte there and back on `fd`: the time it took, or nullopt.
std::optional<Clock::duration> RoundTrip(int fd, Clock::time_point from) {
    const char byte = 'z';
    char back = 0;
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || recv(fd, &back, 1, 0) != 1 || back != byte) {
        return std::nullopt;
    }
    return Clock::now() - from;
}

// Several connections at once, each with its own bytes, several times the size
// of one read: each gets back exactly its own, then the end of its stream.
TEST(LatencyRelay, PassesEveryConnectionsBytesUnchangedAndInOrder) {
    for (const int rtt : {0, 40}) {
        SCOPED_TRACE("rtt " + std::to_string(rtt));
        EchoServer echo;
        ASSERT_GT(echo.port(), 0);
        RelayProcess relay(echo.port(), rtt);
        ASSERT_GT(relay.port(), 0);
        std::vector<std::string> sent;
        std::vector<Echoed> echoed(3);
        std::vector<std::thread> clients;
        for (std::uint32_t k = 0; k < echoed.size(); ++k) {
            sent.push_back(Pattern(300000 + 4099 * k, k));
        }
        for (size_t k = 0; k < echoed.size(); ++k) {
            clients.emplace_back([&, k] {
                const int fd = Connect(relay.port());
                if (fd < 0) return;
                echoed[k] = SendAndReadBack(fd, sent[k]);
                close(fd);
            });
        }
        for (std::thread& client : clients) client.join();
        for (size_t k = 0; k < echoed.size(); ++k) {
            EXPECT_EQ(echoed[k].bytes.size(), sent[k].size()) << "connection " << k;
            EXPECT_TRUE(echoed[k].bytes == sent[k]) << "connection " << k << ": bytes differ";
            EXPECT_TRUE(echoed[k].ended) << "connection " << k << ": no end of stream";
        }
        EXPECT_EQ(relay.Stop(), 0);
    }
}

// A new connection reaches the target one round trip after it was made; its
// first exchange then costs another, and every later one a round trip.
TEST(LatencyRelay, EachNewConnectionAndEachExchangeTakesARoundTrip) {
    constexpr auto kRtt = 200ms;
    EchoServer echo;
    RelayProcess relay(echo.port(), static_cast<int>(kRtt.count()));
    ASSERT_GT(relay.port(), 0);
    const auto connected = Clock::now();
    const int fd = Connect(relay.port());
    ASSERT_GE(fd, 0);
    const std::optional<Clock::duration> first = RoundTrip(fd, connected);
    ASSERT_TRUE(first) << "no echo";
    EXPECT_GE(*first, 2 * kRtt * 8 / 10) << "connection and first exchange";
    const std::vector<Clock::time_point> accepted = echo.accepted();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_GE(accepted[0] - connected, kRtt * 8 / 10) << "the target saw the connection early";
    for (int k = 0; k < 3; ++k) {
        const std::optional<Clock::duration> again = RoundTrip(fd, Clock::now());
        ASSERT_TRUE(again) << "no echo";
        EXPECT_GE(*again, kRtt * 8 / 10) << "exchange " << k;
    }
    close(fd);
    EXPECT_EQ(relay.Stop(), 0);
}

// A target that refuses ends the client's connection, not the relay.
TEST(LatencyRelay, ARefusedTargetEndsOnlyThatConnection) {
    RelayProcess relay(FreePort(), 20);
    ASSERT_GT(relay.port(), 0);
    for (int k = 0; k < 2; ++k) {
        const int fd = Connect(relay.port());
        ASSERT_GE(fd, 0);
        char byte = 0;
        const auto asked = Clock::now();
        EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "the connection was not ended";
        EXPECT_LT(Clock::now() - asked, 9s) << "the connection was left hanging";
        close(fd);
    }
    EXPECT_FALSE(relay.process().Ended());
    EXPECT_EQ(relay.Stop(), 0);
}

// SIGTERM, SIGINT and --lifetime each end it with 0, an open connection
// carrying bytes or not.
TEST(LatencyRelay, EndsCleanlyWithConnectionsOpen) {
    struct EndCase {
        const char* name;
        int signal;  // 0: the lifetime ends it
        const char* lifetime;
    };
    const EndCase cases[] = {
        {"SIGTERM", SIGTERM, "120"}, {"SIGINT", SIGINT, "120"}, {"--lifetime", 0, "2"}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        EchoServer echo;
        RelayProcess relay(echo.port(), 300, 0, c.lifetime);
        ASSERT_GT(relay.port(), 0);
        const int idle = Connect(relay.port());
        const int busy = Connect(relay.port());
        ASSERT_GE(idle, 0);
        ASSERT_GE(busy, 0);
        const std::string bytes = Pattern(100000, 9);
        EXPECT_EQ(send(busy, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        if (c.signal != 0) {
            EXPECT_EQ(relay.Stop(c.signal), 0);
        } else {
            EXPECT_EQ(relay.process().Wait(20s), 0);
        }
        close(idle);
        close(busy);
    }
}

// The sample marketplace behind two relays, one for its pages, one for its
// pictures (the address its pages give for them): a page and a picture read
// over https through them are the bytes it serves, the certificate made for
// 127.0.0.1 holding through the relay.
TEST(LatencyRelay, CarriesTheMarketplaceOverHttps) {
    test::TempDir dir;
    // The picture relay's port must be in the marketplace's pages before the
    // relay can be pointed at the marketplace: chosen free first, and chosen
    // again should someone take it in between.
    std::unique_ptr<ChildProcess> market;
    std::unique_ptr<RelayProcess> pictures;
    std::string base;
    for (int attempt = 0; attempt < 5 && !pictures; ++attempt) {
        const int picture_port = FreePort();
        market = std::make_unique<ChildProcess>(std::vector<std::string>{
            ZELVO_SAMPLE_MARKET, "--port", "0", "--ca-out", dir.File("ca.pem"), "--lifetime", "120",
            "--picture-kb", "40", "--picture-origin",
            "https://127.0.0.1:" + std::to_string(picture_port)});
        base = market->ReadLine(20s).value_or("");
        ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;
        const int secure_port = std::atoi(base.c_str() + 18);
        pictures = std::make_unique<RelayProcess>(secure_port, 30, picture_port);
        if (pictures->port() != picture_port) pictures.reset();
    }
    ASSERT_TRUE(pictures) << "no free port for the picture relay";
    RelayProcess pages(std::atoi(base.c_str() + 18), 30);
    ASSERT_GT(pages.port(), 0);

    FetcherOptions options;
    options.ca_file = dir.File("ca.pem");
    options.retries = 0;
    options.connect_timeout = 5000ms;
    options.page_timeout = 10000ms;
    options.picture_timeout = 10000ms;
    PageFetcher fetcher(options);
    const std::string relayed = "https://127.0.0.1:" + std::to_string(pages.port()) + "/";
    const FetchResult page = fetcher.FetchPageToFile(relayed + "item/31000014/", dir.File("page"));
    ASSERT_TRUE(page.answered() && page.status == 200 && page.complete) << page.error;
    const std::string body = test::ReadFileBytes(dir.File("page"));
    const std::string origin = "https://127.0.0.1:" + std::to_string(pictures->port());
    const size_t at = body.find(origin + "/img/");
    ASSERT_NE(at, std::string::npos) << "no picture under " << origin;
    const std::string address = body.substr(at, body.find(".jpg", at) + 4 - at);
    const FetchResult picture = fetcher.DownloadFileTo(address, dir.File("picture"));
    ASSERT_TRUE(picture.answered() && picture.status == 200 && picture.complete)
        << address << ": " << picture.error;
    EXPECT_EQ(test::ReadFileBytes(dir.File("picture")),
              sample::SizedPictureBytes(address.substr(origin.size()), 40));

    EXPECT_EQ(pages.Stop(), 0);
    EXPECT_EQ(pictures->Stop(), 0);
    market->Signal(SIGTERM);
    EXPECT_EQ(market->Wait(20s), 0);
}

}  // namespace
}  // namespace zelvo
