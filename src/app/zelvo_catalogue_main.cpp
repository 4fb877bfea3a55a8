// zelvo-catalogue: maintenance of the category database shipped in db/.
//   harvest  rebuilds the second and third levels from the marketplace's pages
//   show     prints the tree of one top-level category, or of all
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/status_line.h"
#include "app/terminal_texts.h"
#include "catalogue/category_database.h"
#include "catalogue/category_harvest.h"
#include "catalogue/category_tree.h"
#include "catalogue/database_seed.h"
#include "platform/console.h"
#include "platform/files.h"
#include "settings/exit_codes.h"
#include "settings/market_settings.h"
#include "settings/program_folder.h"
#include "web/page_fetcher.h"
#include "web/page_file.h"

namespace zelvo {
namespace {

// Each optional stays empty unless its option was given on the command line. Only harvest reads
// base_address and ca_file, and only show reads top and top_level_only.
struct Options {
    std::optional<std::string> data_dir;
    std::optional<std::string> base_address;
    std::optional<std::string> ca_file;
    std::optional<std::string> top;  // a position in the top-level list
    bool top_level_only = false;
};

// A DatabaseError becomes a message on stderr, naming the database file and whether it was busy,
// and an empty result, which both commands turn into kExitInvalidInput.
std::optional<SqliteDb> OpenDatabase(const std::string& folder, bool writable) {
    try {
        return OpenCategoryDatabase(CategoryDatabaseFile(folder), writable);
    } catch (const DatabaseError& error) {
        std::cerr << SayDatabaseProblem(CategoryDatabaseFile(folder), error.busy(), error.what())
                  << "\n";
        return std::nullopt;
    }
}

// The harvest's status line in the terminal's words: the second-level
// categories found, then the pages of the third level read.
std::string HarvestStatus(const HarvestProgress& progress) {
    // A known maximum means the third-level pages are being read, so the line shows the position
    // out of the maximum.
    if (progress.maximum > 0) {
        return Say(Msg::kHarvestPage,
                   {std::to_string(progress.position), std::to_string(progress.maximum)});
    }
    const std::string_view text = progress.text;
    // Only the leading digits of the text are passed on: "12 found" gives "12", all digits give
    // the whole text, and text starting with a non-digit gives an empty string.
    return Say(Msg::kHarvestFound, {text.substr(0, text.find_first_not_of("0123456789"))});
}

int Harvest(const Options& options) {
    // Caught before any thread starts, so that only the wait below sees them.
    platform::StopSignals signals;
    const std::string folder = DataFolder(options.data_dir, SeedCategoryDatabase);
    std::optional<SqliteDb> db = OpenDatabase(folder, true);
    // It stops before networking or the page file is set up.
    if (!db) return kExitInvalidInput;

    // The last two fields, which zelvo-fetch fills with its request interval and outage wait, are
    // left empty here.
    const MarketSettings market = ReadMarketSettings(
        folder, {options.base_address, options.ca_file, std::nullopt, std::nullopt});
    FetcherOptions fetcher_options;
    fetcher_options.ca_file = market.ca_file;
    InitNetworking();
    PageFetcher fetcher(fetcher_options);

    std::string page_error;
    // The page file sits in the database folder. Its path goes to the harvest, and the signal
    // branch below deletes it.
    const std::optional<PageFile> page_file = PageFile::Create(DbFolder(folder), page_error);
    if (!page_file) {
        std::cerr << Say(Msg::kHarvestFailed) << "\n(" << page_error << ")\n";
        return kExitHarvestFailed;
    }

    // The status line is drawn in place only when stderr is a terminal.
    StatusLine status(stderr, platform::IsTerminal(stderr));
    const HarvestContext context{
        fetcher,
        market.base_address,
        page_file->path(),
        *db,
        [&status](const HarvestProgress& progress) { status.Show(HarvestStatus(progress)); },
        [&status](std::string_view sql) {
            // The status line is finished first, so that the SQL starts on a line of its own
            // instead of after a half-drawn status.
            status.Finish();
            std::cerr << sql << "\n";
        }};
    // The harvest runs beside the wait for a stop signal. A signal removes
    // the page file and then ends the program as it would have ended it
    // (SQLite rolls an unfinished transaction back when the database is next
    // opened).
    HarvestResult result;
    // An exception escaping a std::thread would end the program, so it is carried out in failure
    // and rethrown on this thread after the join.
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread harvesting([&] {
        try {
            result = HarvestCategories(context);
        } catch (...) {
            failure = std::current_exception();
        }
        // This is set only after result or failure is written, so once the loop sees it true, both
        // are ready to read.
        done.store(true);
    });
    while (!done.load()) {
        // The wait returns every 100 ms, so the end of the harvest is noticed within that time.
        if (signals.Wait(std::chrono::milliseconds(100))) {
            platform::RemoveFile(page_file->path());
            signals.EndAsSignalled();
        }
    }
    // The join comes before reading result; a joinable std::thread destroyed unjoined would call
    // std::terminate.
    harvesting.join();
    if (failure) std::rethrow_exception(failure);
    status.Finish();

    if (!result.ok) {
        std::cerr << Say(Msg::kHarvestFailed) << "\n(" << result.message << ")\n";
        const std::string& fetch_error = fetcher.LastError();
        // The fetcher's error is added only if the harvest's message does not already contain it,
        // so it is not printed twice.
        if (!fetch_error.empty() && result.message.find(fetch_error) == std::string::npos) {
            std::cerr << "(" << fetch_error << ")\n";
        }
        return kExitHarvestFailed;
    }
    // Pages without a third-level list are reported but do not fail the harvest.
    for (const std::string& address : result.pages_without_list) {
        std::cerr << Say(Msg::kNoThirdLevelList, {address}) << "\n";
    }
    std::cout << Say(Msg::kHarvestDone,
                     {std::to_string(result.category2_rows), std::to_string(result.category3_rows)})
              << "\n";
    return kExitOk;
}

int Show(const Options& options) {
    const std::string folder = DataFolder(options.data_dir, SeedCategoryDatabase);
    // Show opens the database read-only.
    std::optional<SqliteDb> db = OpenDatabase(folder, false);
    if (!db) return kExitInvalidInput;
    try {
        const std::vector<std::string> names = ReadTopCategoryNames(*db);
        const int count = static_cast<int>(names.size());
        std::optional<int> top;
        if (options.top) {
            const std::optional<long long> position = ReadDigits(*options.top);
            // A position counts only if it reads as digits and is below count. With 30 names, 0 to
            // 29 pass and the message quotes 29; with no names it quotes -1.
            if (position && *position < count) top = static_cast<int>(*position);
            if (!top) {
                std::cerr << Say(Msg::kTopOutOfRange, {*options.top, std::to_string(count - 1)})
                          << "\n";
                return kExitInvalidInput;
            }
        }
        // Without --top, positions 1 to count-1 are printed and entry 0 is skipped. With --top,
        // only that one position is printed, and with no names the loop does not run.
        const int first = top.value_or(1);
        const int last = top.value_or(count - 1);
        for (int position = first; position <= last; ++position) {
            // A missing code is printed as 0 and leaves the tree empty.
            const std::optional<std::int64_t> code = ReadTopCategoryCode(*db, position);
            // With --top-level, the categories come one line each with no blank lines between
            // them.
            if (position > first && !options.top_level_only) std::cout << "\n";
            // The first entry stands for all categories and has no tree.
            std::vector<CategoryNode> tree;
            if (position > 0 && code && !options.top_level_only) {
                tree = BuildCategoryTree(ReadCategoryTreeRows(*db, *code));
            }
            // Each top-level line starts with the position that --top and
            // zelvo-fetch --top-category take (the code does as well).
            std::cout << Say(Msg::kShowPosition, {std::to_string(position)})
                      << FormatCategoryTree(names[static_cast<size_t>(position)], code.value_or(0),
                                            tree);
        }
    } catch (const DatabaseError& error) {
        std::cerr << SayDatabaseProblem(CategoryDatabaseFile(folder), error.busy(), error.what())
                  << "\n";
        return kExitInvalidInput;
    }
    return kExitOk;
}

int Run(int argc, const char* const* argv) {
    Options options;
    bool version = false;
    CLI::App app(Say(Msg::kCatalogueDescription), "zelvo-catalogue");
    PrepareCommandLine(app, version);
    // With extras allowed, unknown arguments are not rejected by CLI11; they are collected below
    // and reported through DescribeLeftOver.
    app.allow_extras();

    CLI::App* harvest = app.add_subcommand("harvest", Say(Msg::kCatalogueHarvest));
    harvest->add_option("--base-address", options.base_address, Say(Msg::kCatalogueBaseAddress))
        ->type_name("URL");
    harvest->add_option("--data-dir", options.data_dir, Say(Msg::kCatalogueDataDir))
        ->type_name("DIR");
    harvest->add_option("--ca-file", options.ca_file, Say(Msg::kCatalogueCaFile))
        ->type_name("FILE");

    CLI::App* show = app.add_subcommand("show", Say(Msg::kCatalogueShow));
    show->add_option("--data-dir", options.data_dir, Say(Msg::kCatalogueDataDir))->type_name("DIR");
    show->add_option("--top", options.top, Say(Msg::kCatalogueTop))->type_name("POSITION");
    show->add_flag("--top-level", options.top_level_only, Say(Msg::kCatalogueTopLevel));
    for (CLI::App* command : {harvest, show}) {
        command->set_help_flag("-h,--help", Say(Msg::kHelpHelp));
        command->group(Say(Msg::kHelpSubcommands));
        command->allow_extras();
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // app.exit prints the help and returns CLI11's exit code for it.
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << DescribeParseError(error) << "\n";
        return kExitInvalidInput;
    }
    // --version is answered after parse errors but before left-over arguments and the subcommand
    // check.
    if (version) {
        std::cout << VersionLine("zelvo-catalogue") << "\n";
        return kExitOk;
    }
    // Left-over arguments are gathered from the main app and from both subcommands, since each one
    // keeps its own.
    std::vector<std::string> left_over = app.remaining();
    for (CLI::App* command : {harvest, show}) {
        const std::vector<std::string> more = command->remaining();
        left_over.insert(left_over.end(), more.begin(), more.end());
    }
    if (const std::string left = DescribeLeftOver(left_over); !left.empty()) {
        std::cerr << left << "\n";
        return kExitInvalidInput;
    }
    if (!harvest->parsed() && !show->parsed()) {
        std::cerr << Say(Msg::kNeedsSubcommand, {"zelvo-catalogue"}) << "\n";
        return kExitInvalidInput;
    }
    // If harvest was parsed, it takes precedence over show.
    return harvest->parsed() ? Harvest(options) : Show(options);
}

}  // namespace
}  // namespace zelvo

int main(int argc, char** argv) {
    // UTF-8 output is set up before anything is written.
    zelvo::platform::WriteUtf8ToConsole();
    const zelvo::Utf8Arguments arguments(argc, argv);
    // arguments stays in scope across Run, which reads its argc and argv.
    return zelvo::Run(arguments.argc(), arguments.argv());
}
