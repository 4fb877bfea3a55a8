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
#include "app/terminal_texts.h"
#include "catalogue/category_database.h"
#include "catalogue/category_tree.h"
#include "engine/job_settings.h"
#include "engine/retrieval_run.h"
#include "launch/job_lock.h"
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

// The top-level list, and the chosen category's tree, read before the job
// starts so that the worker never touches the database.
bool ReadCategoryChoices(const std::string& folder, const std::optional<std::string>& top,
                         CategoryChoices& choices) {
    const std::string file = CategoryDatabaseFile(folder);
    try {
        SqliteDb db = OpenCategoryDatabase(file, /*writable=*/false);
        choices.top_names = ReadTopCategoryNames(db);
        for (int i = 0; i < static_cast<int>(choices.top_names.size()); ++i) {
            choices.top_codes.push_back(ReadTopCategoryCode(db, i));
        }
        const std::optional<int> position = ResolveTopCategory(top.value_or("0"), choices);
        if (position && *position > 0 && choices.top_codes[static_cast<size_t>(*position)]) {
            choices.tree = BuildCategoryTree(
                ReadCategoryTreeRows(db, *choices.top_codes[static_cast<size_t>(*position)]));
        }
    } catch (const DatabaseError& error) {
        std::cerr << SayDatabaseProblem(file, error.busy(), error.what()) << "\n";
        return false;
    }
    return true;
}

// An unfinished job stored without its top-level code (the window stored its
// jobs so before the launch looked the code up) gets it from the database, so
// that it goes on searching the category it was started for.
bool ResolveStoredTopCategory(const std::string& folder, RetrievalJob& job) {
    if (!LacksTopCategoryCode(job)) return true;
    const std::string file = CategoryDatabaseFile(folder);
    try {
        SqliteDb db = OpenCategoryDatabase(file, /*writable=*/false);
        ResolveTopCategoryCode(job, db);
    } catch (const DatabaseError& error) {
        std::cerr << SayDatabaseProblem(file, error.busy(), error.what()) << "\n";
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

    std::error_code ec;
    // The lock of the job on the CSV file, held until the job's files are final.
    JobLock lock;
    const auto take_lock = [&lock](const std::string& csv) {
        lock = JobLock::Take(csv);
        const std::string why = TerminalLockMessage(lock, csv);
        if (!why.empty()) std::cerr << why << "\n";
        return why.empty();
    };
    std::optional<StoredJob> stored;
    if (options.resume) {
        const std::string csv = WithCsvExtension(options.out);
        // Read only under the lock: a job that ends meanwhile removes them.
        UnfinishedJob found;
        if (std::filesystem::exists(std::filesystem::symlink_status(JobSettingsPath(csv), ec))) {
            if (!take_lock(csv)) return kExitInvalidInput;
            found = FindUnfinishedJob(csv);
        }
        if (found.state != UnfinishedJobState::kReady) {
            std::cerr << TerminalUnfinishedJobMessage(found, csv) << "\n";
            return kExitInvalidInput;
        }
        stored = std::move(found.stored);
    }

    FetchJobSetup setup;
    if (!options.resume || !options.job_options_given.empty()) {
        // The category database is read only when the search names categories.
        CategoryChoices choices;
        const bool needs_categories =
            !options.seller && (options.top_category || !options.categories.empty());
        if (needs_categories && !ReadCategoryChoices(folder, options.top_category, choices)) {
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
            if (const std::string refusal = ResumeContradiction(options, *setup.job, stored->job);
                !refusal.empty()) {
                std::cerr << refusal << "\n";
                return kExitInvalidInput;
            }
        }
        JobBuild resumed = BuildResumedJob(*stored, folder, market);
        if (!resumed.job) {
            std::cerr << TerminalResumeImagesMessage(stored->job.CsvPath, stored->job.ImageDir)
                      << "\n";
            return kExitInvalidInput;
        }
        if (const std::string why = CheckFetchFiles(resumed.job->CsvPath, market.ca_file);
            !why.empty()) {
            std::cerr << why << "\n";
            return kExitInvalidInput;
        }
        if (!ResolveStoredTopCategory(folder, *resumed.job)) return kExitInvalidInput;
        setup.job = std::move(resumed.job);
    } else {
        if (!take_lock(setup.job->CsvPath)) return kExitInvalidInput;
        if (std::filesystem::exists(JobSettingsPath(setup.job->CsvPath), ec)) {
            setup.warnings.push_back(Say(Msg::kStartedOver, {setup.job->CsvPath}));
        }
    }
    for (const std::string& warning : setup.warnings) std::cerr << warning << "\n";
    std::filesystem::create_directories(DbFolder(folder), ec);

    // Block the stop signals before any thread starts, so that all inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    InitNetworking();
    ConsoleOptions console;
    console.style = options.quiet                ? ProgressStyle::kQuiet
                    : isatty(STDERR_FILENO) != 0 ? ProgressStyle::kTerminal
                                                 : ProgressStyle::kLines;
    ConsoleHost host(stderr, console);
    RetrievalRun run(*setup.job, host);
    run.Start();
    const bool stopped = WaitForJob(run, signals);

    const JobProgress& progress = run.Progress();
    const JobOutcome outcome = ClassifyOutcome(progress, stopped);
    const std::string message = TerminalOutcomeMessage(outcome, progress);
    if (!message.empty()) std::cerr << message << "\n";
    if (outcome == JobOutcome::kUnreachable && !run.LastFetchError().empty()) {
        std::cerr << "(" << run.LastFetchError() << ")\n";
    }
    if (outcome == JobOutcome::kPagesChanged) std::cerr << Say(Msg::kCheckPagesHint) << "\n";
    if (progress.Resumable) std::cerr << Say(Msg::kResumeHint, {run.Job().CsvPath}) << "\n";
    // The summary is the last line, whatever else was said.
    std::cerr << TerminalSummary(progress, run.Job().CsvPath) << "\n";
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
        std::cerr << Say(Msg::kJobFailed) << "\n(" << error.what() << ")\n";
    } catch (...) {
        std::cerr << Say(Msg::kJobFailed) << "\n";
    }
    return kExitJobFailed;
}
