// zelvo-sample-market: serves a generated Zelvo marketplace on 127.0.0.1 for
// the demo, the end-to-end tests and the whole-job benchmark. The pages come
// from MarketSite; the listeners from Storefront (and H2Listener), the faults
// for tests from market_answers.h and Outage, the options from ReadOptions.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "catalogue/category_database.h"
#include "sample-market/h2_listener.h"
#include "sample-market/market_answers.h"
#include "sample-market/market_options.h"
#include "sample-market/market_site.h"
#include "sample-market/outage.h"
#include "sample-market/storefront.h"
#include "sample-market/throwaway_certificate.h"

namespace {

using namespace zelvo;
using namespace zelvo::sample;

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
    int exit_code = 0;
    std::optional<Options> read = ReadOptions(argc, argv, exit_code);
    if (!read) return exit_code;
    Options& options = *read;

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
    if (h2)
        h2->Start([&](std::string_view target) { return Serve(site, options.failures, target); });
    std::optional<Outage> outage;
    if (options.outage) outage.emplace(*options.outage, storefront);
    storefront.Start(Handler(site, options.failures, outage ? &*outage : nullptr));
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
