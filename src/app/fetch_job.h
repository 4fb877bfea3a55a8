// zelvo-fetch's side of the job launch: its options become the job builder's
// inputs, with the checks that only a command line needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/fetch_options.h"
#include "catalogue/category_tree.h"
#include "launch/job_builder.h"
#include "launch/job_lock.h"
#include "launch/job_outcome.h"

namespace zelvo {

// What the category database offers the job (UTF-8 names).
struct CategoryChoices {
    std::vector<std::string> top_names;  // list position 0 is all categories
    // The code of each top-level list entry, when it has one.
    std::vector<std::optional<std::int64_t>> top_codes;
    // The second and third levels of the chosen top-level category.
    std::vector<CategoryNode> tree;
};

// The position in the top-level list that `given` names: a position, a code
// or a name (exactly, or ignoring the case of ASCII letters); nullopt when it
// names none.
std::optional<int> ResolveTopCategory(std::string_view given, const CategoryChoices& choices);

struct FetchJobSetup {
    std::optional<RetrievalJob> job;  // empty when the input was refused
    int exit_code = 0;
    std::string message;  // why, for stderr (UTF-8)
    // Said before the job starts: categories beyond the fifth, not searched.
    std::vector<std::string> warnings;
};

// Checks and normalises the options, in the window's order (categories,
// seller or price bounds, picture folder), then the CSV file's folder and the
// CA file. `program_folder` ends in "/"; `market` has the command line's
// overrides applied already. `categories` is needed for a search with
// --top-category or --category; its tree is the resolved top-level category's.
FetchJobSetup BuildFetchJob(const FetchOptions& options, const std::string& program_folder,
                            const MarketSettings& market, const CategoryChoices* categories);

// A failed check of the job builder in the terminal's words, naming the
// seller or the picture folder as given.
std::string TerminalLaunchMessage(LaunchError error, std::string_view seller,
                                  std::string_view image_dir);

// Why --resume cannot finish the job on `csv_path` with what FindUnfinishedJob
// found there (naming the settings file and what to do); empty for kReady.
std::string TerminalUnfinishedJobMessage(const UnfinishedJob& found, const std::string& csv_path);

// The resumed job's picture folder `image_dir` fails the launch's checks.
std::string TerminalResumeImagesMessage(const std::string& csv_path, std::string_view image_dir);

// Why the job on `csv_path` cannot have its lock; empty when it has it.
std::string TerminalLockMessage(const JobLock& lock, const std::string& csv_path);

// Whether the job can make its CSV file at `csv_path` and read the CA file
// `ca_file` (empty: none): the message naming the path and the reason, or
// empty.
std::string CheckFetchFiles(const std::string& csv_path, const std::string& ca_file);

// How the job ended, in the terminal's words (the reason in brackets on a
// line of its own); empty when products were written.
std::string TerminalOutcomeMessage(JobOutcome outcome, const JobProgress& progress);

// The last line: lines written, product pages without an answer, pictures
// saved and failed, time taken, the CSV file.
std::string TerminalSummary(const JobProgress& progress, const std::string& csv_path);

}  // namespace zelvo
