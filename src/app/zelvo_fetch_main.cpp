// zelvo-fetch: one retrieval job from the command line, no window.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "app/console_host.h"
#include "app/fetch_job.h"
#include "app/fetch_options.h"
#include "app/page_check.h"
#include "catalogue/category_database.h"
#include "catalogue/category_tree.h"
#include "engine/job_settings.h"
#include "engine/retrieval_run.h"
#include "launch/job_outcome.h"
#include "launch/launch_checks.h"
#include "web/exit_codes.h"
#include "web/market_settings.h"
#include "web/page_fetcher.h"
#include "web/program_folder.h"

namespace {

using namespace zelvo;

// Waits for the job's end, turning SIGINT, SIGTERM and SIGHUP into a stop request.
// The signals are blocked in every thread, so only this wait sees them.
bool WaitForJob(RetrievalRun& run, const sigset_t& signals) {
    bool stopped_by_user = false;
    timespec tick{0, 100 * 1000 * 1000};
    while (!run.Finished()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0 && !stopped_by_user) {
            stopped_by_user = true;
            run.RequestStop();
        }
    }
    run.Join();
    return stopped_by_user;
}

// The top-level list, and the chosen category's code and tree, read before
// the job starts so that the worker never touches the database.
bool ReadCategoryChoices(const std::string& folder, int top_category, CategoryChoices& choices) {
    try {
        SqliteDb db = OpenCategoryDatabase(CategoryDatabaseFile(folder), /*writable=*/false);
        choices.top_names = ReadTopCategoryNames(db);
        choices.top_code = ReadTopCategoryCode(db, top_category);
        if (top_category > 0 && choices.top_code) {
            choices.tree = BuildCategoryTree(ReadCategoryTreeRows(db, *choices.top_code));
        }
    } catch (const DatabaseError& error) {
        std::cerr << kDatabaseMessage << "\n(" << error.what() << ")\n";
        return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseFetchCommandLine(argc, argv);
    if (!parsed.options) {
        (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.output;
        return parsed.exit_code;
    }
    const FetchOptions& options = *parsed.options;
    const std::string folder = DataFolder(options.data_dir);
    const MarketSettings market =
        ReadMarketSettings(folder, {options.base_address, options.ca_file,
                                    options.request_interval_ms, options.outage_wait_seconds});
    if (options.check_pages) {
        InitNetworking();
        std::error_code ignored;
        std::filesystem::create_directories(DbFolder(folder), ignored);
        return RunPageCheck({market.base_address, market.ca_file, DbFolder(folder),
                             options.inputs.word, options.seller, market.request_interval_ms},
                            std::cout, std::cerr);
    }

    std::optional<StoredJob> stored;
    if (options.resume) {
        stored = LoadJobSettings(WithCsvExtension(options.out));
        if (!stored) {
            std::cerr << "--resume: no unfinished job at " << WithCsvExtension(options.out)
                      << " (its settings, " << JobSettingsPath(WithCsvExtension(options.out))
                      << ", are missing or unreadable).\n";
            return kExitInvalidInput;
        }
    }

    FetchJobSetup setup;
    if (!options.resume || !options.job_options_given.empty()) {
        // The category database is read only when the search names categories.
        CategoryChoices choices;
        const bool needs_categories =
            !options.seller && (options.inputs.top_category > 0 || !options.categories.empty());
        if (needs_categories &&
            !ReadCategoryChoices(folder, options.inputs.top_category, choices)) {
            return kExitInvalidInput;
        }
        setup = BuildFetchJob(options, folder, market, needs_categories ? &choices : nullptr);
        if (!setup.job) {
            std::cerr << setup.message << "\n";
            return setup.exit_code;
        }
    }
    if (stored) {
        // Options given with --resume must say what the job's own settings say.
        if (setup.job) {
            const std::vector<std::string> differing = DifferingInputs(*setup.job, stored->job);
            if (!differing.empty()) {
                std::string names;
                for (const std::string& name : differing) names += " --" + name;
                std::cerr << "--resume: these options differ from the unfinished job's settings:"
                          << names << "\n";
                return kExitInvalidInput;
            }
        }
        JobBuild resumed = BuildResumedJob(*stored, folder, market);
        if (!resumed.job) {
            std::cerr << ComposeLaunchMessage(resumed.error, resumed.image_dir) << "\n";
            return kExitInvalidInput;
        }
        setup.job = std::move(resumed.job);
    } else if (std::filesystem::exists(JobSettingsPath(setup.job->CsvPath))) {
        std::cerr << "An unfinished job at " << setup.job->CsvPath
                  << " is started over (--resume would have finished it).\n";
    }
    std::error_code ec;
    std::filesystem::create_directories(DbFolder(folder), ec);
    if (CheckCsvPath(setup.job->CsvPath) != LaunchError::kNone) {
        std::cerr << LaunchMessage(LaunchError::kCsvInUse) << "\n";
        return ExitCode(JobOutcome::kWriteFailed);
    }

    // Block the stop signals before any thread starts, so that all inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    InitNetworking();
    ConsoleHost host(stderr, isatty(STDERR_FILENO) != 0);
    RetrievalRun run(*setup.job, host);
    run.Start();
    const bool stopped = WaitForJob(run, signals);

    const JobOutcome outcome = ClassifyOutcome(run.Progress(), stopped);
    const std::string message = OutcomeMessage(outcome, run.Progress());
    if (!message.empty()) std::cerr << message << "\n";
    if (outcome == JobOutcome::kUnreachable && !run.LastFetchError().empty()) {
        std::cerr << "(" << run.LastFetchError() << ")\n";
    }
    std::cerr << JobSummary(run.Progress()) << "、保存先 " << run.Job().CsvPath << "\n";
    if (outcome == JobOutcome::kPagesChanged) std::cerr << kCheckPagesHintJa << "\n";
    if (run.Progress().Resumable) {
        std::cerr << "続きは zelvo-fetch --resume --out " << run.Job().CsvPath
                  << " で取得できます。\n";
    }
    return ExitCode(outcome);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that went away (zelvo-fetch ... 2>&1 | head) must not end the
    // job: writes to it fail quietly instead.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "予期しないエラーにより取得を中止しました。\n(" << error.what() << ")\n";
    } catch (...) {
        std::cerr << "予期しないエラーにより取得を中止しました。\n";
    }
    return kExitJobFailed;
}
