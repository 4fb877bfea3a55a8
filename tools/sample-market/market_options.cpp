/*
 * Reads the command line into Options with CLI11, then checks the three hand-parsed options in
 * turn: --fail into Failures, --outage into an OutagePlan and --picture-origin into a normalised
 * origin. Each refusal sets exit_code and returns nullopt for the caller to exit with. The code is
 * CLI11's own on a parse error or help, 0 after --version, and 2 for a malformed --fail, --outage
 * or --picture-origin.
 */
#include "sample-market/market_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "catalogue/category_database.h"
#include "settings/program_folder.h"

namespace zelvo::sample {
namespace {

std::vector<Failure> ParseFailures(const std::vector<std::string>& values) {
    std::vector<Failure> failures;
    for (const std::string& value : values) {
        // Splits at the last equals sign, so the prefix may contain one itself: "/a=b=503" gives
        // the prefix "/a=b" and the status 503.
        const size_t equals = value.rfind('=');
        if (equals == std::string::npos) throw CLI::ValidationError("--fail", value);
        // std::stoi throws on a status without leading digits, and ReadOptions catches that
        // together with the missing-equals error.
        failures.push_back({value.substr(0, equals), std::stoi(value.substr(equals + 1))});
    }
    return failures;
}

constexpr double kLongestOutage = 24 * 60 * 60;  // seconds

// "AFTER:SECONDS": digits, then digits with an optional fraction; nullopt otherwise.
std::optional<OutagePlan> ParseOutage(const std::string& text) {
    const size_t colon = text.find(':');
    // A text without a colon is refused outright.
    if (colon == std::string::npos) return std::nullopt;
    const std::string after = text.substr(0, colon);
    const std::string seconds = text.substr(colon + 1);
    const auto digits = [](const std::string& part, bool fraction) {
        // The count must be digits only. The seconds may hold one dot, but not as the first or
        // last character, so "2.5" passes while ".5", "5." and "1.2.3" fail.
        if (part.empty() || part.front() == '.' || part.back() == '.') return false;
        if (part.find_first_not_of(fraction ? "0123456789." : "0123456789") != std::string::npos) {
            return false;
        }
        // find and rfind agree only when there is at most one dot.
        return part.find('.') == part.rfind('.');
    };
    // Allowing at most 15 digits keeps the count within what stoll can hold without throwing. For
    // example, "3:2.5" gives after 3 and 2.5 seconds.
    if (!digits(after, false) || !digits(seconds, true) || after.size() > 15) return std::nullopt;
    OutagePlan plan;
    plan.after = std::stoll(after);
    const double length = std::strtod(seconds.c_str(), nullptr);
    // A length beyond a day is refused, which matches the limit given in the help text.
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
    // A slash, query, fragment, user part or space in the authority is refused; the port digits
    // themselves are not checked.
    if ((scheme != "http" && scheme != "https") || authority.empty() ||
        authority.find_first_of("/?#@ ") != std::string::npos) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<Options> ReadOptions(int argc, char** argv, int& exit_code) {
    // Sets the code the caller exits with and yields nullopt, which the enclosing function
    // returns.
    const auto refuse = [&exit_code](int code) {
        exit_code = code;
        return std::nullopt;
    };
    Options options;
    // Set before parsing, so that a --categories option overrides it.
    options.categories = CategoryDatabaseFile(ExecutableFolder());
    std::vector<std::string> failure_texts;  // "PREFIX=STATUS"
    std::string outage_text;                 // "AFTER:SECONDS"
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
    app.add_option("--fail", failure_texts,
                   "PREFIX=STATUS: answer every request whose target starts with PREFIX with "
                   "STATUS (repeatable; for tests)");
    app.add_option("--outage", outage_text,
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the error or the help text and returns the exit code, which is 0 for
        // --help.
        return refuse(app.exit(error));
    }
    // Checked only after a successful parse, so --version still needs an otherwise valid command
    // line.
    if (version) {
        std::cout << "zelvo-sample-market " << ZELVO_VERSION << "\n";
        return refuse(0);
    }
    try {
        // Runs after CLI11 has collected every repeated --fail; a malformed one refuses the whole
        // command line.
        options.failures = ParseFailures(failure_texts);
    } catch (const std::exception&) {
        std::cerr << "zelvo-sample-market: --fail wants PREFIX=STATUS\n";
        return refuse(2);
    }
    // An empty text means --outage was not given, and options.outage stays empty.
    if (!outage_text.empty()) {
        options.outage = ParseOutage(outage_text);
        if (!options.outage) {
            std::cerr << "zelvo-sample-market: --outage wants AFTER:SECONDS (a count of requests, "
                         "then seconds from 0 to 86400, e.g. 3:2.5)\n";
            return refuse(2);
        }
    }

    // An empty origin means the pages use the secure port's own address for the pictures.
    if (!options.picture_origin.empty()) {
        const std::optional<std::string> origin = ParseOrigin(options.picture_origin);
        if (!origin) {
            std::cerr << "zelvo-sample-market: --picture-origin wants SCHEME://HOST:PORT, e.g. "
                         "https://127.0.0.1:4443\n";
            return refuse(2);
        }
        // Keeps the normalised form, without the trailing slash.
        options.picture_origin = *origin;
    }

    return options;
}

}  // namespace zelvo::sample
