// zelvo-fetch: one retrieval job from the command line, no window.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/console_host.h"
#include "app/fetch_job.h"
#include "app/fetch_options.h"
#include "catalogue/category_database.h"
#include "catalogue/category_tree.h"
#include "engine/item_extraction.h"
#include "engine/job_outcome.h"
#include "engine/launch_checks.h"
#include "engine/marketplace_crawls.h"
#include "engine/retrieval_worker.h"
#include "web/ini_file.h"
#include "web/marketplace.h"
#include "web/page_fetcher.h"
#include "web/program_folder.h"

namespace {

using namespace zelvo;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// Waits for the worker's end, turning SIGINT and SIGTERM into a stop request.
// The signals are blocked in every thread, so only this wait sees them.
bool WaitForJob(RetrievalWorker& worker, const sigset_t& signals) {
    bool stopped_by_user = false;
    timespec tick{0, 100 * 1000 * 1000};
    while (!worker.Finished()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0 && !stopped_by_user) {
            stopped_by_user = true;
            worker.RequestStop();
        }
    }
    worker.Join();
    return stopped_by_user;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseFetchCommandLine(argc, argv);
    if (!parsed.options) {
        (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.output;
        return parsed.exit_code;
    }
    const FetchOptions& options = *parsed.options;
    const std::string folder = options.data_dir ? WithSlash(*options.data_dir) : ProgramFolder();

    IniFile settings;
    settings.Load(folder + "db/zlv.ini");
    const std::string base_address = NormaliseBaseAddress(options.base_address.value_or(
        settings.GetOr("Market", "BaseAddress", kDefaultBaseAddress)));
    const std::string ca_file = options.ca_file.value_or(settings.GetOr("Market", "CaFile", ""));

    // The category database is read only when the search names categories.
    std::unique_ptr<SqliteDb> db;
    CategoryChoices choices;
    const bool needs_categories =
        !options.seller && (options.top_category > 0 || !options.categories.empty());
    if (needs_categories) {
        try {
            db = std::make_unique<SqliteDb>(
                OpenCategoryDatabase(CategoryDatabaseFile(folder), /*writable=*/false));
            choices.top_names = ReadTopCategoryNames(*db);
            if (const auto code = ReadTopCategoryCode(*db, options.top_category)) {
                choices.tree = BuildCategoryTree(ReadCategoryTreeRows(*db, *code));
            }
        } catch (const DatabaseError& error) {
            std::cerr << "DBファイルの設定が正しくありません。\n管理者に確認してください。\n("
                      << error.what() << ")\n";
            return kExitInvalidInput;
        }
    }

    FetchJobSetup setup = BuildFetchJob(options, folder, base_address, db ? &choices : nullptr);
    if (!setup.job) {
        std::cerr << setup.message << "\n";
        return setup.exit_code;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder + "db", ec);
    if (ClearCsvPath(setup.job->CsvPath) != LaunchError::kNone) {
        std::cerr << LaunchMessage(LaunchError::kCsvInUse) << "\n";
        return ExitCode(JobOutcome::kWriteFailed);
    }

    // Block the stop signals before any thread starts, so that all inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    InitNetworking();
    FetcherOptions fetcher_options;
    fetcher_options.ca_file = ca_file;
    PageFetcher fetcher(fetcher_options);
    ConsoleHost host(stderr, isatty(STDERR_FILENO) != 0, [&](int position) {
        return db ? ReadTopCategoryCode(*db, position) : std::nullopt;
    });
    MarketplaceCrawls crawls(ExtractItemPage);
    JobProgress progress;
    const std::chrono::milliseconds interval(options.request_interval_ms);
    RetrievalWorker worker(*setup.job, progress, host, fetcher, crawls, {}, interval);
    fetcher.SetStopFlag(&worker.StopFlag());
    worker.Start();
    const bool stopped = WaitForJob(worker, signals);

    const JobOutcome outcome = ClassifyOutcome(progress, stopped);
    const std::string message = OutcomeMessage(outcome, progress);
    if (!message.empty()) std::cerr << message << "\n";
    if (outcome == JobOutcome::kUnreachable && !fetcher.LastError().empty()) {
        std::cerr << "(" << fetcher.LastError() << ")\n";
    }
    if (outcome == JobOutcome::kLinesWritten) std::cerr << setup.job->CsvPath << "\n";
    return ExitCode(outcome);
}
