// zelvo-fetch: one retrieval job from the command line, no window.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "app/command_line.h"
#include "app/console_host.h"
#include "app/fetch_job.h"
#include "app/fetch_options.h"
#include "app/page_check.h"
#include "app/terminal_texts.h"
#include "catalogue/category_database.h"
#include "catalogue/category_tree.h"
#include "catalogue/database_seed.h"
#include "engine/job_settings.h"
#include "engine/retrieval_run.h"
#include "launch/job_lock.h"
#include "launch/job_outcome.h"
#include "launch/launch_checks.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "settings/exit_codes.h"
#include "settings/market_settings.h"
#include "settings/program_folder.h"
#include "web/page_fetcher.h"

namespace {

using namespace zelvo;

// Waits until `finished`, turning the first stop signal (Ctrl-C, the
// terminal going away, a request to end) into `stop`. Returns true iff one came.
bool WaitTurningSignalsIntoStop(platform::StopSignals& signals,
                                const std::function<bool()>& finished,
                                const std::function<void()>& stop) {
    bool stopped_by_user = false;
    while (!finished()) {
        if (signals.Wait(std::chrono::milliseconds(100)) && !stopped_by_user) {
            stopped_by_user = true;
            stop();
        }
    }
    return stopped_by_user;
}

// Runs the page check on a thread of its own, so that a stop signal ends it
// at once (its pause and a transfer under way included) and its page file
// is removed.
int CheckPagesUntilStopped(const PageCheckSetup& setup, const std::optional<std::string>& seller) {
    // Caught before any thread starts, so that only the wait below sees them.
    platform::StopSignals signals;
    InitNetworking();
    StopRequest stop;
    std::atomic<bool> finished{false};
    int exit_code = kExitJobFailed;
    std::thread check([&] {
        try {
            exit_code = RunPageCheck(setup, seller, stop, std::cout, std::cerr);
        } catch (const std::exception& error) {
            std::cerr << Say(Msg::kJobFailed) << "\n(" << error.what() << ")\n";
        }
        finished = true;
    });
    WaitTurningSignalsIntoStop(
        signals, [&] { return finished.load(); }, [&] { stop.Request(); });
    check.join();
    return exit_code;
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

int Run(int argc, const char* const* argv) {
    const ParsedCommandLine parsed = ParseFetchCommandLine(argc, argv);
    if (!parsed.options) {
        (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.output;
        return parsed.exit_code;
    }
    const FetchOptions& options = *parsed.options;
    const std::string folder = DataFolder(options.data_dir, SeedCategoryDatabase);
    const MarketSettings market =
        ReadMarketSettings(folder, {options.base_address, options.ca_file,
                                    options.request_interval_ms, options.outage_wait_seconds});
    if (options.check_pages) {
        std::error_code ignored;
        std::filesystem::create_directories(platform::PathFromUtf8(DbFolder(folder)), ignored);
        PageCheckSetup setup;
        setup.base_address = market.base_address;
        setup.ca_file = market.ca_file;
        setup.page_folder = DbFolder(folder);
        setup.word = options.inputs.Word;
        setup.request_interval = std::chrono::milliseconds(market.request_interval_ms);
        return CheckPagesUntilStopped(setup, options.seller);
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
        if (std::filesystem::exists(std::filesystem::symlink_status(
                platform::PathFromUtf8(JobSettingsPath(csv)), ec))) {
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
        if (std::filesystem::exists(platform::PathFromUtf8(JobSettingsPath(setup.job->CsvPath)),
                                    ec)) {
            setup.warnings.push_back(Say(Msg::kStartedOver, {setup.job->CsvPath}));
        }
    }
    for (const std::string& warning : setup.warnings) std::cerr << warning << "\n";
    std::filesystem::create_directories(platform::PathFromUtf8(DbFolder(folder)), ec);

    // Caught before any thread starts, so that only the wait below sees them.
    platform::StopSignals signals;

    InitNetworking();
    ConsoleOptions console;
    console.style = options.quiet                  ? ProgressStyle::kQuiet
                    : platform::IsTerminal(stderr) ? ProgressStyle::kTerminal
                                                   : ProgressStyle::kLines;
    ConsoleHost host(stderr, console);
    RetrievalRun run(*setup.job, host);
    run.Start();
    const bool stopped = WaitTurningSignalsIntoStop(
        signals, [&run] { return run.Finished(); }, [&run] { run.RequestStop(); });
    run.Join();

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
    platform::KeepRunningWhenOutputCloses();
    platform::WriteUtf8ToConsole();
    try {
        const Utf8Arguments arguments(argc, argv);
        return Run(arguments.argc(), arguments.argv());
    } catch (const std::exception& error) {
        std::cerr << Say(Msg::kJobFailed) << "\n(" << error.what() << ")\n";
    } catch (...) {
        std::cerr << Say(Msg::kJobFailed) << "\n";
    }
    return kExitJobFailed;
}
