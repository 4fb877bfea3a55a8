// zelvo-sample-market: serves a generated Zelvo marketplace on 127.0.0.1 for
// the demo, the end-to-end tests and the whole-job benchmark.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/category_database.h"
#include "sample-market/h2_listener.h"
#include "sample-market/market_site.h"
#include "sample-market/throwaway_certificate.h"
#include "web/program_folder.h"

namespace {

using namespace zelvo;
using namespace zelvo::sample;

struct Options {
    int port = 0;
    std::string ca_out;
    int lifetime = 0;
    bool http = false;
    std::string categories;
    // Faults for tests: requests whose target starts with the prefix get the status.
    std::vector<std::string> failures;  // "PREFIX=STATUS"
    // A network outage for tests of jobs that wait through one.
    std::string outage;  // "AFTER:SECONDS"
    // Pictures that cost what real ones cost to send (0: the small files).
    int picture_kilobytes = 0;
    // Where the pages say the pictures are, e.g. a relay in front of the
    // secure port (empty: the secure port itself).
    std::string picture_origin;
    // Product pages and seller listings as after a redesign of the pages.
    bool redesign = false;
    // Pictures from a listener of their own that speaks HTTP/2.
    bool picture_h2 = false;
};

struct Failure {
    std::string prefix;
    int status = 503;
};

std::vector<Failure> ParseFailures(const std::vector<std::string>& values) {
    std::vector<Failure> failures;
    for (const std::string& value : values) {
        const size_t equals = value.rfind('=');
        if (equals == std::string::npos) throw CLI::ValidationError("--fail", value);
        failures.push_back({value.substr(0, equals), std::stoi(value.substr(equals + 1))});
    }
    return failures;
}

// --outage: after `after` requests, no listener at all for `length`.
struct OutagePlan {
    long long after = 0;
    std::chrono::duration<double> length{0};
};

constexpr double kLongestOutage = 24 * 60 * 60;  // seconds

// "AFTER:SECONDS": digits, then digits with an optional fraction; nullopt otherwise.
std::optional<OutagePlan> ParseOutage(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string after = text.substr(0, colon);
    const std::string seconds = text.substr(colon + 1);
    const auto digits = [](const std::string& part, bool fraction) {
        if (part.empty() || part.front() == '.' || part.back() == '.') return false;
        if (part.find_first_not_of(fraction ? "0123456789." : "0123456789") != std::string::npos) {
            return false;
        }
        return part.find('.') == part.rfind('.');
    };
    if (!digits(after, false) || !digits(seconds, true) || after.size() > 15) return std::nullopt;
    OutagePlan plan;
    plan.after = std::stoll(after);
    const double length = std::strtod(seconds.c_str(), nullptr);
    if (length > kLongestOutage) return std::nullopt;
    plan.length = std::chrono::duration<double>(length);
    return plan;
}

// "http://HOST[:PORT]" or "https://HOST[:PORT]" without a path (one trailing
// slash is dropped); nullopt otherwise.
std::optional<std::string> ParseOrigin(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    const size_t scheme_end = text.find("://");
    if (scheme_end == std::string::npos) return std::nullopt;
    const std::string scheme = text.substr(0, scheme_end);
    const std::string authority = text.substr(scheme_end + 3);
    if ((scheme != "http" && scheme != "https") || authority.empty() ||
        authority.find_first_of("/?#@ ") != std::string::npos) {
        return std::nullopt;
    }
    return text;
}

CategoryCatalogue LoadCategories(const std::string& path) {
    SqliteDb db = OpenCategoryDatabase(path, /*writable=*/false);
    CategoryCatalogue catalogue;
    catalogue.top = ReadCategory1Rows(db);
    catalogue.second = ReadCategory2Rows(db);
    catalogue.third = ReadCategory3Rows(db);
    return catalogue;
}

// Written under a temporary name and renamed, so that a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

// Only SO_REUSEADDR (httplib's default adds SO_REUSEPORT, which would let a
// second program share the port): enough to bind the port again after an
// outage while connections of the first period linger (open or in TIME_WAIT).
void ListeningSocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Ends the connection that carried `request` without an answer. httplib does
// not hand out its sockets, so the socket is found by its two ports among the
// process's descriptors; shutdown(), not close(), as httplib still owns it.
void CutConnection(const httplib::Request& request) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        const int fd = std::atoi(it->path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t local_size = sizeof(local);
        socklen_t peer_size = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != request.local_port ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
            ntohs(peer.sin_port) != request.remote_port) {
            continue;
        }
        shutdown(fd, SHUT_RDWR);
        return;
    }
}

// One listening server and its accept thread.
class Listener {
public:
    explicit Listener(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        server_->set_socket_options(ListeningSocketOptions);
    }
    ~Listener() {
        Close();
        Join();
    }

    int Bind(int port) {
        server_->set_keep_alive_max_count(1000);
        server_->set_tcp_nodelay(true);  // small answers (pictures) go out at once
        if (port == 0) return server_->bind_to_any_port("127.0.0.1");
        return server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Serves every request with `handler` until closed.
    void Start(const httplib::Server::Handler& handler) {
        server_->Get(".*",
                     [this, handler](const httplib::Request& request, httplib::Response& response) {
                         // A stopped httplib server still serves its keep-alive connections.
                         if (closed_) {
                             CutConnection(request);
                             return;
                         }
                         handler(request, response);
                     });
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    // Closes the listening socket, so that new connections are refused at
    // once, and cuts any request that still comes in on an open connection.
    // Does not wait for the connections' threads (an idle one waits out its
    // keep-alive time-out).
    void Close() {
        if (!thread_.joinable() || closed_) return;
        closed_ = true;
        // stop() does nothing before the accept loop runs: wait for it (bounded).
        for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_->stop();
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> closed_{false};
};

// The listeners of the marketplace: the secure one and, with --http, the plain
// one. An outage closes them; a stopped httplib server cannot be restarted
// reliably, so the next period has new server objects on the same ports.
// Not thread-safe: one thread at a time opens, takes down or shuts down.
class Storefront {
public:
    Storefront(const ThrowawayCertificate& certificate, bool http)
        : certificate_(certificate), http_(http) {}
    ~Storefront() { Shutdown(); }

    // Binds the secure listener and, with --http, the plain one (port 0: any
    // free port); false when one cannot be bound.
    bool Bind(int secure_port, int plain_port) {
        auto secure = std::make_unique<Listener>(MakeServer(true));
        secure_port_ = secure->Bind(secure_port);
        current_.push_back(std::move(secure));
        if (http_) {
            auto plain = std::make_unique<Listener>(MakeServer(false));
            plain_port_ = plain->Bind(plain_port);
            current_.push_back(std::move(plain));
        }
        return secure_port_ > 0 && (!http_ || plain_port_ > 0);
    }
    int secure_port() const { return secure_port_; }
    int plain_port() const { return plain_port_; }

    // Serves every request with `handler` on the bound listeners.
    void Start(httplib::Server::Handler handler) {
        handler_ = std::move(handler);
        for (const auto& listener : current_) listener->Start(handler_);
    }

    // Closes every listener without waiting for its threads (Shutdown joins them).
    void TakeDown() {
        for (auto& listener : current_) {
            listener->Close();
            retired_.push_back(std::move(listener));
        }
        current_.clear();
    }

    // New listeners on the ports of the first period, with the same handler.
    // While a port cannot be bound yet, calls `pause`, and gives up when it
    // returns false.
    bool Reopen(const std::function<bool()>& pause) {
        std::vector<std::unique_ptr<Listener>> fresh;
        for (const bool secure : {true, false}) {
            if (!secure && !http_) break;
            const int port = secure ? secure_port_ : plain_port_;
            auto listener = std::make_unique<Listener>(MakeServer(secure));
            while (listener->Bind(port) != port) {
                if (!pause()) return false;
            }
            fresh.push_back(std::move(listener));
        }
        current_ = std::move(fresh);
        Start(handler_);
        return true;
    }

    // Closes every listener, then waits for all their threads.
    void Shutdown() {
        for (auto* group : {&current_, &retired_}) {
            for (const auto& listener : *group) listener->Close();
        }
        for (auto* group : {&current_, &retired_}) {
            for (const auto& listener : *group) listener->Join();
        }
    }

private:
    std::unique_ptr<httplib::Server> MakeServer(bool secure) const {
        if (!secure) return std::make_unique<httplib::Server>();
        return std::make_unique<httplib::SSLServer>(certificate_.certificate.get(),
                                                    certificate_.key.get());
    }

    const ThrowawayCertificate& certificate_;
    const bool http_;
    int secure_port_ = -1;
    int plain_port_ = -1;
    httplib::Server::Handler handler_;
    std::vector<std::unique_ptr<Listener>> current_;
    std::vector<std::unique_ptr<Listener>> retired_;  // closed, not yet joined
};

// Plays one outage on its own thread (stopping a server from one of its
// handlers could deadlock): waits until `after` requests have come in, takes
// the storefront down, waits out the outage and opens it again.
class Outage {
public:
    Outage(OutagePlan plan, Storefront& storefront)
        : plan_(plan), storefront_(storefront), due_(plan.after == 0) {}
    ~Outage() { End(); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }

    // Called for every request before it is answered. The last request before
    // the outage returns only once the listeners are closed, so that the next
    // request, even on the same keep-alive connection, finds them closed.
    void CountRequest() {
        if (++requests_ != plan_.after) return;
        std::unique_lock lock(mutex_);
        due_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return down_ || ending_; });
    }

    // Stops the outage wherever it is and joins its thread.
    void End() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // True once the listeners could not be opened again.
    bool failed() const { return failed_; }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return due_ || ending_; });
        if (ending_) return;
        storefront_.TakeDown();
        down_ = true;
        changed_.notify_all();
        const auto until =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(plan_.length);
        if (changed_.wait_until(lock, until, [this] { return ending_; })) return;
        // A port may still be held for a moment; retry for a bounded while.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const bool reopened = storefront_.Reopen([&] {
            return !changed_.wait_for(lock, std::chrono::milliseconds(50), [this] {
                return ending_;
            }) && std::chrono::steady_clock::now() < give_up;
        });
        if (!reopened && !ending_) {
            std::cerr << "zelvo-sample-market: cannot listen again after the outage\n";
            failed_ = true;
        }
    }

    const OutagePlan plan_;
    Storefront& storefront_;
    std::atomic<long long> requests_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool due_;
    bool down_ = false;
    bool ending_ = false;
    std::thread thread_;
};

// An injected failure or the page.
Answer Serve(const MarketSite& site, const std::vector<Failure>& failures,
             std::string_view target) {
    for (const Failure& failure : failures) {
        if (target.substr(0, failure.prefix.size()) == failure.prefix) {
            return {failure.status, "text/html", "<html><body>unavailable</body></html>\n"};
        }
    }
    return site.Get(target);
}

// Every request: counted for the outage, then an injected failure or the page.
httplib::Server::Handler Handler(const MarketSite& site, const std::vector<Failure>& failures,
                                 Outage* outage) {
    return
        [&site, &failures, outage](const httplib::Request& request, httplib::Response& response) {
            if (outage != nullptr) outage->CountRequest();
            Answer answer = Serve(site, failures, request.target);
            response.status = answer.status;
            response.set_content(std::move(answer.body), answer.contentType.c_str());
        };
}

// Until SIGINT or SIGTERM, until `lifetime` seconds have passed (0: no
// limit), or until `broken` says the marketplace can no longer serve.
void WaitForEnd(const sigset_t& signals, int lifetime, const std::function<bool()>& broken) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    timespec tick{0, 200 * 1000 * 1000};
    while ((lifetime == 0 || std::chrono::steady_clock::now() < end) && !broken()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.categories = CategoryDatabaseFile(ExecutableFolder());
    CLI::App app(
        "zelvo-sample-market: a generated Zelvo marketplace on 127.0.0.1. Prints its base\n"
        "address as the first line on stdout, then serves until SIGINT or SIGTERM (or\n"
        "--lifetime). Pictures are always served over https, under a certificate made at\n"
        "start; give the file of --ca-out to zelvo-fetch --ca-file.\n",
        "zelvo-sample-market");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    app.add_option("--port", options.port, "Port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--ca-out", options.ca_out, "Write the certificate to trust (PEM) here");
    app.add_option("--lifetime", options.lifetime, "Exit after this many seconds (0: never)")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--http", options.http,
                 "Serve the pages over plain http (the pictures stay on https, another port)");
    app.add_option("--categories", options.categories,
                   "Category database to build the marketplace on (default: db/zlv_data.db "
                   "beside the program)");
    app.add_option("--fail", options.failures,
                   "PREFIX=STATUS: answer every request whose target starts with PREFIX with "
                   "STATUS (repeatable; for tests)");
    app.add_option("--outage", options.outage,
                   "AFTER:SECONDS: once AFTER requests (pages and pictures, on every listener) "
                   "have been answered, close every listener so that connections are refused "
                   "and open ones get no answer; after SECONDS (fractions allowed, at most "
                   "86400) serve again on the same ports with the same certificate (once; for "
                   "tests)");
    app.add_option("--picture-kb", options.picture_kilobytes,
                   "Serve every picture as a JPEG file of exactly this many kilobytes (x 1024 "
                   "bytes), the same bytes on every run (0: small files of a few hundred bytes)")
        ->check(CLI::Range(0, 16384));
    app.add_option("--picture-origin", options.picture_origin,
                   "SCHEME://HOST:PORT the pages give for the pictures instead of the secure "
                   "port's own, e.g. a relay in front of it");
    app.add_flag("--redesign", options.redesign,
                 "Serve the product pages and seller listings with a few markers renamed, as "
                 "after a redesign of the pages (search and category pages stay as they are)");
    app.add_flag("--picture-h2", options.picture_h2,
                 "Also serve over HTTP/2 (https with ALPN h2 only) on another free port, and "
                 "give that port for the pictures unless --picture-origin names another; its "
                 "address is the second line on stdout. --outage leaves it open");
    CLI11_PARSE(app, argc, argv);
    if (version) {
        std::cout << "zelvo-sample-market " << ZELVO_VERSION << "\n";
        return 0;
    }
    std::vector<Failure> failures;
    try {
        failures = ParseFailures(options.failures);
    } catch (const std::exception&) {
        std::cerr << "zelvo-sample-market: --fail wants PREFIX=STATUS\n";
        return 2;
    }
    std::optional<OutagePlan> outage_plan;
    if (!options.outage.empty()) {
        outage_plan = ParseOutage(options.outage);
        if (!outage_plan) {
            std::cerr << "zelvo-sample-market: --outage wants AFTER:SECONDS (a count of requests, "
                         "then seconds from 0 to 86400, e.g. 3:2.5)\n";
            return 2;
        }
    }

    if (!options.picture_origin.empty()) {
        const std::optional<std::string> origin = ParseOrigin(options.picture_origin);
        if (!origin) {
            std::cerr << "zelvo-sample-market: --picture-origin wants SCHEME://HOST:PORT, e.g. "
                         "https://127.0.0.1:4443\n";
            return 2;
        }
        options.picture_origin = *origin;
    }

    CategoryCatalogue categories;
    try {
        categories = LoadCategories(options.categories);
    } catch (const std::exception& error) {
        std::cerr << "zelvo-sample-market: cannot read " << options.categories << ": "
                  << error.what() << "\n";
        return 2;
    }
    std::optional<ThrowawayCertificate> certificate = MakeThrowawayCertificate();
    if (!certificate) {
        std::cerr << "zelvo-sample-market: could not make a certificate\n";
        return 1;
    }
    if (!options.ca_out.empty() && !WriteFileAtomically(options.ca_out, certificate->pem)) {
        std::cerr << "zelvo-sample-market: cannot write " << options.ca_out << "\n";
        return 2;
    }

    // Block the stop signals before any thread starts, so that only the wait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A cut connection, or a client gone mid-answer, must not end the program.
    signal(SIGPIPE, SIG_IGN);

    Storefront storefront(*certificate, options.http);
    // With --http the pages take the chosen port and the pictures any free one.
    if (!storefront.Bind(options.http ? 0 : options.port, options.port)) {
        std::cerr << "zelvo-sample-market: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }

    const std::string secure_origin =
        "https://127.0.0.1:" + std::to_string(storefront.secure_port());
    std::optional<H2Listener> h2;
    std::string h2_origin;
    if (options.picture_h2) {
        h2.emplace(*certificate);
        const int port = h2->Bind(0);
        if (port < 0) {
            std::cerr << "zelvo-sample-market: cannot listen for HTTP/2 on 127.0.0.1\n";
            return 1;
        }
        h2_origin = "https://127.0.0.1:" + std::to_string(port);
    }
    const std::string picture_origin = !options.picture_origin.empty() ? options.picture_origin
                                       : !h2_origin.empty()            ? h2_origin
                                                                       : secure_origin;
    MarketSite site(BuildMarket(std::move(categories)), picture_origin, options.picture_kilobytes);
    site.SetRedesign(options.redesign);
    if (h2) h2->Start([&](std::string_view target) { return Serve(site, failures, target); });
    std::optional<Outage> outage;
    if (outage_plan) outage.emplace(*outage_plan, storefront);
    storefront.Start(Handler(site, failures, outage ? &*outage : nullptr));
    if (outage) outage->Start();
    const std::string base =
        options.http ? "http://127.0.0.1:" + std::to_string(storefront.plain_port()) + "/"
                     : secure_origin + "/";
    std::printf("%s\n", base.c_str());
    if (h2) std::printf("%s/\n", h2_origin.c_str());
    std::fflush(stdout);

    WaitForEnd(signals, options.lifetime, [&] { return outage && outage->failed(); });
    // The outage first: it may be opening listeners, which Shutdown must see.
    const bool failed = outage && outage->failed();
    if (outage) outage->End();
    storefront.Shutdown();
    if (h2) h2->Stop();
    return failed ? 1 : 0;
}
