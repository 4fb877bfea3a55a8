#include "app/fetch_options.h"

#include <CLI/CLI.hpp>
#include <map>
#include <sstream>

#include "web/market_settings.h"

namespace zelvo {
namespace {

constexpr const char* kDescription =
    "zelvo-fetch: reads products of the Zelvo marketplace into a CSV file\n"
    "(Shift-JIS, CR LF, every field quoted, header first), without a window.\n"
    "\n"
    "Search mode (default): --word, --price-min/--price-max, --order, the condition\n"
    "flags, --top-category and up to five --category codes (more are ignored, as in\n"
    "the window). Seller mode: --seller with --info.\n"
    "\n"
    "Progress goes to stderr. Ctrl-C stops the job; the lines written so far stay.\n"
    "Until the job ends its lines wait in FILE.part and its settings in FILE.job;\n"
    "an existing FILE is replaced only by a job that wrote lines. A job that was\n"
    "stopped, killed or cut short is finished with: zelvo-fetch --resume --out FILE\n"
    "\n"
    "Exit codes:\n"
    "  0    product lines written\n"
    "  1    nothing found\n"
    "  2    invalid input (the message says which)\n"
    "  3    the marketplace could not be reached (or answered only with errors)\n"
    "  4    the CSV file, the page file or a picture could not be written\n"
    "  5    an unexpected error ended the job (the message says which)\n"
    "  130  stopped (Ctrl-C, SIGTERM or SIGHUP)\n";

}  // namespace

ParsedCommandLine ParseFetchCommandLine(int argc, const char* const* argv) {
    FetchOptions o;
    CLI::App app(kDescription, "zelvo-fetch");
    app.get_formatter()->column_width(34);

    app.add_option("--out", o.out,
                   "CSV file to write (\".csv\" is added unless the name ends in it)")
        ->required();
    app.add_option(
        "--base-address", o.base_address,
        "Marketplace base address (default: the settings file's, else the built-in one)");
    app.add_option("--data-dir", o.data_dir, "Folder holding db/ (default: the program folder)");
    app.add_option("--request-interval", o.request_interval_ms,
                   "Pause after each page in milliseconds (default: the settings file's, "
                   "else 300)")
        ->check(CLI::Range(0, kMaxRequestIntervalMs));
    app.add_option("--ca-file", o.ca_file, "Extra trusted CA bundle (PEM)");
    std::string encoding = "shift-jis";
    app.add_option("--encoding", encoding,
                   "CSV encoding: shift-jis (default; opens in Japanese Excel) or utf-8 (with a "
                   "byte order mark; keeps every character)")
        ->option_text("shift-jis|utf-8")
        ->transform(CLI::IsMember({"shift-jis", "utf-8"}, CLI::ignore_case));
    app.add_option("--images", o.images, "Save the product pictures into this folder");
    app.add_option("--outage-wait", o.outage_wait_seconds,
                   "How long to wait for a marketplace that stops answering in the middle of "
                   "a job, in seconds (default: the settings file's OutageWait, else 1800)")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--resume", o.resume,
                 "Finish the unfinished job left at --out (stopped, broken off or cut short by "
                 "an outage), with the settings it had");

    auto* search = app.add_option_group("Search");
    search->add_option("--word", o.inputs.word, "Keyword (UTF-8)");
    search->add_option("--price-min", o.inputs.price_min, "Lowest price");
    search->add_option("--price-max", o.inputs.price_max, "Highest price");
    search
        ->add_option("--order", o.inputs.order,
                     "0 popular, 1 newest, 2 cheapest, 3 dearest, 4 deadline soonest")
        ->check(CLI::Range(0, 4));
    search->add_flag("--sale", o.inputs.sale, "SALE items only");
    search->add_flag("--ready-to-ship", o.inputs.ready_to_ship, "Ready to ship only");
    search->add_flag("--exclude-no-brand", o.inputs.exclude_no_brand, "Exclude no-brand items");
    search->add_flag("--no-duty", o.inputs.no_duty, "No duty to pay");
    search->add_flag("--include-unavailable", o.inputs.include_unavailable,
                     "Include items that cannot be bought");
    search
        ->add_option("--top-category", o.inputs.top_category,
                     "Position in the top-level category list (0 = all categories)")
        ->check(CLI::NonNegativeNumber);
    search
        ->add_option("--category", o.categories,
                     "Third-level category code within the top-level category (repeatable)")
        ->take_all()
        ->allow_extra_args(false);

    auto* seller = app.add_option_group("Seller");
    seller->add_option("--seller", o.seller, "Seller ID or seller page address");
    seller->add_option("--info", o.inputs.info, "0 current items, 1 sales record, 2 both")
        ->check(CLI::Range(0, 2));

    ParsedCommandLine result;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        result.exit_code = app.exit(error, out, err) == 0 ? 0 : 2;
        result.output = result.exit_code == 0 ? out.str() : err.str();
        return result;
    }
    o.inputs.encoding = encoding == "utf-8" ? CsvEncoding::kUtf8 : CsvEncoding::kShiftJis;
    for (const char* name :
         {"--word", "--price-min", "--price-max", "--order", "--sale", "--ready-to-ship",
          "--exclude-no-brand", "--no-duty", "--include-unavailable", "--top-category",
          "--category", "--seller", "--info", "--images", "--encoding"}) {
        if (app.count(name) > 0) o.job_options_given.push_back(name);
    }
    result.options = std::move(o);
    return result;
}

}  // namespace zelvo
