// zelvo-sample-market: serves a generated Zelvo marketplace on 127.0.0.1 for
// the demo, the end-to-end tests and the whole-job benchmark.
#include <httplib.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/category_database.h"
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
};

struct Failure {
    std::string prefix;
    int status = 503;
};

std::vector<Failure> ParseFailures(const std::vector<std::string>& specs) {
    std::vector<Failure> failures;
    for (const std::string& spec : specs) {
        const size_t equals = spec.rfind('=');
        if (equals == std::string::npos) throw CLI::ValidationError("--fail", spec);
        failures.push_back({spec.substr(0, equals), std::stoi(spec.substr(equals + 1))});
    }
    return failures;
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

// One listening server and its accept thread.
class Listener {
public:
    explicit Listener(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
    ~Listener() { Stop(); }

    int Bind(int port) {
        server_->set_keep_alive_max_count(1000);
        server_->set_tcp_nodelay(true);  // small answers (pictures) go out at once
        if (port == 0) return server_->bind_to_any_port("127.0.0.1");
        return server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    void Start() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void Stop() {
        if (!thread_.joinable()) return;
        // stop() does nothing before the accept loop runs: wait for it (bounded).
        for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_->stop();
        thread_.join();
    }
    httplib::Server& server() { return *server_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

void Route(httplib::Server& server, const MarketSite& site, const std::vector<Failure>& failures) {
    server.Get(
        ".*", [&site, &failures](const httplib::Request& request, httplib::Response& response) {
            for (const Failure& failure : failures) {
                if (request.target.rfind(failure.prefix, 0) == 0) {
                    response.status = failure.status;
                    response.set_content("<html><body>unavailable</body></html>\n", "text/html");
                    return;
                }
            }
            Answer answer = site.Get(request.target);
            response.status = answer.status;
            response.set_content(std::move(answer.body), answer.contentType.c_str());
        });
}

// Until SIGINT or SIGTERM, or until `lifetime` seconds have passed (0: no limit).
void WaitForEnd(const sigset_t& signals, int lifetime) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    timespec tick{0, 200 * 1000 * 1000};
    while (lifetime == 0 || std::chrono::steady_clock::now() < end) {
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
    CLI11_PARSE(app, argc, argv);
    std::vector<Failure> failures;
    try {
        failures = ParseFailures(options.failures);
    } catch (const std::exception&) {
        std::cerr << "zelvo-sample-market: --fail wants PREFIX=STATUS\n";
        return 2;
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

    Listener secure(std::make_unique<httplib::SSLServer>(certificate->certificate.get(),
                                                         certificate->key.get()));
    const int secure_port = secure.Bind(options.http ? 0 : options.port);
    std::unique_ptr<Listener> plain;
    int plain_port = -1;
    if (options.http) {
        plain = std::make_unique<Listener>(std::make_unique<httplib::Server>());
        plain_port = plain->Bind(options.port);
    }
    if (secure_port <= 0 || (plain && plain_port <= 0)) {
        std::cerr << "zelvo-sample-market: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }

    const std::string picture_origin = "https://127.0.0.1:" + std::to_string(secure_port);
    const MarketSite site(BuildMarket(std::move(categories)), picture_origin);
    Route(secure.server(), site, failures);
    secure.Start();
    if (plain) {
        Route(plain->server(), site, failures);
        plain->Start();
    }
    const std::string base =
        plain ? "http://127.0.0.1:" + std::to_string(plain_port) + "/" : picture_origin + "/";
    std::printf("%s\n", base.c_str());
    std::fflush(stdout);

    WaitForEnd(signals, options.lifetime);
    if (plain) plain->Stop();
    secure.Stop();
    return 0;
}
