// zelvo-catalogue: maintenance of the category database shipped in db/.
//   harvest  rebuilds the second and third levels from the marketplace's pages
//   show     prints the tree of one top-level category, or of all
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/status_line.h"
#include "catalogue/category_database.h"
#include "catalogue/category_harvest.h"
#include "catalogue/category_tree.h"
#include "web/exit_codes.h"
#include "web/market_settings.h"
#include "web/page_fetcher.h"
#include "web/page_file.h"
#include "web/program_folder.h"

namespace zelvo {
namespace {

constexpr const char* kDescription =
    "zelvo-catalogue: maintains the category database db/zlv_data.db.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  the harvest failed; the database is unchanged (the message says why)\n"
    "  2  invalid input, or the database is missing or unusable\n";

struct Options {
    std::optional<std::string> data_dir;
    std::optional<std::string> base_address;
    std::optional<std::string> ca_file;
    std::optional<int> top;
};

std::optional<SqliteDb> OpenDatabase(const std::string& folder, bool writable) {
    try {
        return OpenCategoryDatabase(CategoryDatabaseFile(folder), writable);
    } catch (const DatabaseError& error) {
        std::cerr << kDatabaseMessage << "\n(" << error.what() << ")\n";
        return std::nullopt;
    }
}

// The page file of a harvest that a signal ends: removed by the handler,
// which then lets the signal end the program as it would have (SQLite rolls
// an unfinished transaction back when the database is next opened).
char g_page_file[4096];

void RemovePageFileAndDie(int signal_number) {
    ::unlink(g_page_file);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void RemoveOnSignal(const std::string& path) {
    if (path.size() >= sizeof g_page_file) return;
    std::memcpy(g_page_file, path.c_str(), path.size() + 1);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signal_number, &RemovePageFileAndDie);
}

int Harvest(const Options& options) {
    const std::string folder = DataFolder(options.data_dir);
    std::optional<SqliteDb> db = OpenDatabase(folder, true);
    if (!db) return kExitInvalidInput;

    const MarketSettings market = ReadMarketSettings(
        folder, {options.base_address, options.ca_file, std::nullopt, std::nullopt});
    FetcherOptions fetcher_options;
    fetcher_options.ca_file = market.ca_file;
    InitNetworking();
    PageFetcher fetcher(fetcher_options);

    std::string page_error;
    const std::optional<PageFile> page_file = PageFile::Create(DbFolder(folder), page_error);
    if (!page_file) {
        std::cerr << page_error << "\n";
        return kExitHarvestFailed;
    }
    RemoveOnSignal(page_file->path());

    StatusLine status(stderr, isatty(STDERR_FILENO) != 0);
    const HarvestContext context{
        fetcher,
        market.base_address,
        page_file->path(),
        *db,
        [&status](const HarvestProgress& progress) { status.Show(progress.text); },
        [&status](std::string_view sql) {
            status.Finish();
            std::cerr << sql << "\n";
        }};
    const HarvestResult result = HarvestCategories(context);
    status.Finish();

    if (!result.ok) {
        if (!fetcher.LastError().empty()) std::cerr << fetcher.LastError() << "\n";
        std::cerr << result.message << "\n";
        return kExitHarvestFailed;
    }
    for (const std::string& address : result.pages_without_list) {
        std::cerr << "warning: " << address
                  << " has no third-level list; its category is left out of the tree\n";
    }
    std::cout << "T02_Category2: " << result.category2_rows
              << " rows, T03_Category3: " << result.category3_rows << " rows\n";
    return kExitOk;
}

int Show(const Options& options) {
    std::optional<SqliteDb> db = OpenDatabase(DataFolder(options.data_dir), false);
    if (!db) return kExitInvalidInput;
    try {
        const std::vector<std::string> names = ReadTopCategoryNames(*db);
        const int count = static_cast<int>(names.size());
        if (options.top && (*options.top < 0 || *options.top >= count)) {
            std::cerr << "--top: no top-level category at " << *options.top << " (0 to "
                      << count - 1 << ")\n";
            return kExitInvalidInput;
        }
        const int first = options.top.value_or(1);
        const int last = options.top.value_or(count - 1);
        for (int position = first; position <= last; ++position) {
            const std::optional<std::int64_t> code = ReadTopCategoryCode(*db, position);
            if (position > first) std::cout << "\n";
            // The first entry stands for all categories and has no tree.
            std::vector<CategoryNode> tree;
            if (position > 0 && code) tree = BuildCategoryTree(ReadCategoryTreeRows(*db, *code));
            std::cout << FormatCategoryTree(names[static_cast<size_t>(position)], code.value_or(0),
                                            tree);
        }
    } catch (const DatabaseError& error) {
        std::cerr << kDatabaseMessage << "\n(" << error.what() << ")\n";
        return kExitInvalidInput;
    }
    return kExitOk;
}

int Run(int argc, char** argv) {
    Options options;
    CLI::App app(kDescription, "zelvo-catalogue");
    app.require_subcommand(1);

    CLI::App* harvest = app.add_subcommand(
        "harvest", "Rebuild the second and third category levels from the marketplace's pages");
    harvest->add_option("--base-address", options.base_address,
                        "Marketplace base address (default: the settings file's, else the "
                        "built-in one)");
    harvest->add_option("--data-dir", options.data_dir,
                        "Folder holding db/ (default: the program folder)");
    harvest->add_option("--ca-file", options.ca_file, "Extra trusted CA bundle (PEM)");

    CLI::App* show = app.add_subcommand("show", "Print the category tree (UTF-8)");
    show->add_option("--data-dir", options.data_dir,
                     "Folder holding db/ (default: the program folder)");
    show->add_option("--top", options.top,
                     "Position in the top-level list (0 = all categories); default: every one");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitInvalidInput;
    }
    return harvest->parsed() ? Harvest(options) : Show(options);
}

}  // namespace
}  // namespace zelvo

int main(int argc, char** argv) {
    return zelvo::Run(argc, argv);
}
