/*
 * Turns the terminal's fetch options into a retrieval job or a refusal. BuildFetchJob resolves the
 * top category by index, code or name, ticks the requested third-level codes in the category tree,
 * warns about those past the fifth, then hands the inputs to BuildRetrievalJob and checks the
 * output folder and CA file. Every refusal carries kExitInvalidInput and a message. The other
 * functions put launch errors, unfinished-job states, lock states, outcomes and the final summary
 * into messages in the current language.
 */
#include "app/fetch_job.h"

#include <algorithm>
#include <filesystem>

#include "app/command_line.h"
#include "app/terminal_line.h"
#include "app/terminal_texts.h"
#include "engine/page_watch.h"
#include "launch/launch_checks.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "settings/exit_codes.h"
#include "text/cp932_search.h"

namespace zelvo {
namespace {

constexpr size_t kMaxSearchedCategories = 5;

FetchJobSetup Refuse(std::string message) {
    return {std::nullopt, kExitInvalidInput, std::move(message), {}};
}

// The display-order indices of the third-level nodes with one of `codes`;
// the first code that names no third-level node, if any.
std::optional<long long> TickCodes(const std::vector<CategoryNode>& tree,
                                   const std::vector<long long>& codes, std::vector<int>& ticked) {
    // Display order counts each second-level node and then its children, from 1. For [A{a1,a2},
    // B{b1}] the order is A=1, a1=2, a2=3, B=4, b1=5, so the code of b1 adds 5. A code found under
    // several parents adds each index.
    for (long long code : codes) {
        bool known = false;
        int index = 0;
        for (const CategoryNode& second : tree) {
            ++index;
            for (const CategoryNode& third : second.children) {
                if (third.code == code) {
                    ticked.push_back(index);
                    known = true;
                }
                ++index;
            }
        }
        // Stops at the first unknown code; the indices of the codes before it are already in
        // `ticked`.
        if (!known) return code;
    }
    return std::nullopt;
}

// "code name" of each ticked third-level node after the fifth, in tree order.
std::string NotSearched(const std::vector<CategoryNode>& tree, std::vector<int> ticked) {
    std::sort(ticked.begin(), ticked.end());
    // Sorting and removing duplicates means a code given twice counts once, and the position in
    // `ticked` follows tree order.
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
    if (ticked.size() <= kMaxSearchedCategories) return {};
    std::string list;
    int index = 0;
    for (const CategoryNode& second : tree) {
        ++index;
        for (const CategoryNode& third : second.children) {
            const auto at = std::find(ticked.begin(), ticked.end(), index);
            // Only nodes at position five or later of the sorted list are named; with seven
            // ticked, the last two in tree order are listed.
            if (at != ticked.end() && at - ticked.begin() >= long(kMaxSearchedCategories)) {
                list += (list.empty() ? "" : ", ") + std::to_string(third.code) + " " + third.name;
            }
            ++index;
        }
    }
    return list;
}

std::string FolderProblem(const std::string& path, bool writable) {
    namespace fs = std::filesystem;
    // The error_code overloads keep filesystem errors from throwing; an error while checking
    // counts as the folder not existing or not being a folder.
    std::error_code ec;
    const fs::path folder = platform::PathFromUtf8(path);
    if (!fs::exists(folder, ec)) return Say(Msg::kReasonNoSuchFolder);
    if (!fs::is_directory(folder, ec)) return Say(Msg::kReasonNotAFolder);
    int error = 0;
    if (writable && !platform::FolderTakesNewFiles(path, error)) {
        return Say(Msg::kReasonNotWritable);
    }
    // Empty means the folder is usable; callers test for empty.
    return {};
}

}  // namespace

std::optional<int> ResolveTopCategory(std::string_view given, const CategoryChoices& choices) {
    const std::string text = Trim(given);
    const int count = static_cast<int>(choices.top_names.size());
    // Digits are tried first as an index below the name count, then as one of top_codes. With 10
    // names "3" is index 3, while "1001" is looked up as a code. Text made of digits that matches
    // neither is never compared with names.
    if (const std::optional<long long> number = ReadDigits(text)) {
        if (*number < count) return static_cast<int>(*number);
        for (int i = 0; i < static_cast<int>(choices.top_codes.size()); ++i) {
            if (choices.top_codes[static_cast<size_t>(i)] == *number) return i;
        }
        return std::nullopt;
    }
    // An exact name match wins before a case-insensitive one, so a name that differs from another
    // only in case is still found exactly.
    for (int i = 0; i < count; ++i) {
        if (choices.top_names[static_cast<size_t>(i)] == text) return i;
    }
    for (int i = 0; i < count; ++i) {
        if (EqualsNoCase(choices.top_names[static_cast<size_t>(i)], text)) return i;
    }
    return std::nullopt;
}

std::string TerminalLaunchMessage(LaunchError error, std::string_view seller,
                                  std::string_view image_dir) {
    const std::string folder = Trim(image_dir);
    switch (error) {
        case LaunchError::kSellerEmpty:
            return Say(Msg::kSellerEmpty);
        case LaunchError::kSellerInvalid:
            return Say(Msg::kSellerInvalid, {Trim(seller)});
        case LaunchError::kImageFolderEmpty:
            return Say(Msg::kImagesEmpty);
        case LaunchError::kImageFolderMissing:
        case LaunchError::kImageFolderNotWritable:
            return Say(Msg::kImagesUnusable, {folder, FolderProblem(folder, true)});
        // The three output-file errors share one message, without saying which of them happened.
        case LaunchError::kCsvInUse:
        case LaunchError::kCsvFolderMissing:
        case LaunchError::kCsvFolderNotWritable:
            return Say(Msg::kWriteFailed);
        case LaunchError::kNone:
            break;
    }
    // kNone returns an empty message.
    return {};
}

std::string TerminalUnfinishedJobMessage(const UnfinishedJob& found, const std::string& csv_path) {
    const std::string settings = JobSettingsPath(csv_path);
    switch (found.state) {
        case UnfinishedJobState::kNone:
            return Say(Msg::kResumeNoJob, {csv_path, settings});
        case UnfinishedJobState::kNotWhole:
            return Say(Msg::kResumeNotWhole, {settings});
        case UnfinishedJobState::kOtherFile:
            return Say(Msg::kResumeOtherFile, {settings, found.stored_csv_path, csv_path});
        case UnfinishedJobState::kReady:
            break;
    }
    return {};
}

std::string TerminalResumeImagesMessage(const std::string& csv_path, std::string_view image_dir) {
    const std::string folder = Trim(image_dir);
    return Say(Msg::kResumeImages,
               {JobSettingsPath(csv_path), folder, FolderProblem(folder, true)});
}

std::string TerminalLockMessage(const JobLock& lock, const std::string& csv_path) {
    switch (lock.state()) {
        case JobLock::State::kTaken:
            return {};
        case JobLock::State::kBusy:
            return Say(Msg::kJobBusy, {csv_path});
        // A lock that was never taken and one that failed both get the failure message with the
        // lock's path and reason.
        case JobLock::State::kNone:
        case JobLock::State::kFailed:
            break;
    }
    return Say(Msg::kJobLockFailed, {lock.path(), lock.Reason()});
}

std::string CheckFetchFiles(const std::string& csv_path, const std::string& ca_file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path csv = platform::PathFromUtf8(csv_path);
    if (fs::is_directory(csv, ec)) {
        return Say(Msg::kOutUnusable, {csv_path, Say(Msg::kReasonIsAFolder)});
    }
    std::string folder = platform::Utf8FromPath(csv.parent_path());
    // A bare file name has no parent, so the current folder is checked instead.
    if (folder.empty()) folder = ".";
    if (const std::string why = FolderProblem(folder, true); !why.empty()) {
        return Say(Msg::kOutUnusable, {folder, why});
    }
    // The CA file is optional; when given, it must exist, not be a folder and be readable.
    if (!ca_file.empty()) {
        std::string why;
        const fs::path ca = platform::PathFromUtf8(ca_file);
        if (!fs::exists(ca, ec)) {
            why = Say(Msg::kReasonNoSuchFile);
        } else if (fs::is_directory(ca, ec)) {
            why = Say(Msg::kReasonNotAFile);
        } else if (!platform::CanRead(ca_file)) {
            why = Say(Msg::kReasonNotReadable);
        }
        if (!why.empty()) return Say(Msg::kCaFileUnusable, {ca_file, why});
    }
    return {};
}

FetchJobSetup BuildFetchJob(const FetchOptions& o, const std::string& program_folder,
                            const MarketSettings& market, const CategoryChoices* categories) {
    JobInputs in = o.inputs;
    in.CsvPath = o.out;
    std::vector<std::string> warnings;
    // A seller search takes precedence: category options are ignored when a seller is given.
    if (o.seller) {
        in.CheckSeller = true;
        in.Seller = *o.seller;
    } else if (o.top_category || !o.categories.empty()) {
        if (categories == nullptr) {
            return Refuse(Say(Msg::kDatabaseUnusable, {CategoryDatabaseFile(program_folder)}));
        }
        const std::optional<int> top =
            ResolveTopCategory(o.top_category.value_or("0"), *categories);
        if (!top) {
            return Refuse(Say(Msg::kTopCategoryUnknown,
                              {*o.top_category, std::to_string(categories->top_names.size() - 1)}));
        }
        in.Category = *top;
        in.CategoryName = categories->top_names[static_cast<size_t>(*top)];
        // top_codes may be shorter than top_names, so a code is set only when one exists for that
        // index.
        if (static_cast<size_t>(*top) < categories->top_codes.size()) {
            in.TopCategoryCode = categories->top_codes[static_cast<size_t>(*top)];
        }
        in.CategoryTree = categories->tree;
        if (!o.categories.empty()) {
            if (*top == 0) return Refuse(Say(Msg::kCategoryNeedsTop));
            if (const auto unknown = TickCodes(in.CategoryTree, o.categories, in.CategoryList)) {
                return Refuse(
                    Say(Msg::kCategoryNotInTree, {std::to_string(*unknown), in.CategoryName}));
            }
            if (const std::string left_out = NotSearched(in.CategoryTree, in.CategoryList);
                !left_out.empty()) {
                warnings.push_back(Say(Msg::kTooManyCategories, {left_out}));
            }
        }
    }
    if (o.images) {
        in.CheckImage = true;
        in.ImageDir = *o.images;
    }

    JobBuild build = BuildRetrievalJob(in, program_folder, market);
    if (!build.job) return Refuse(TerminalLaunchMessage(build.error, in.Seller, in.ImageDir));
    // Checks the path the built job writes to, together with the market's CA file.
    if (std::string why = CheckFetchFiles(build.job->CsvPath, market.ca_file); !why.empty()) {
        return Refuse(std::move(why));
    }
    // Exit code 0 with no message, but the warnings kept for the caller.
    return {std::move(build.job), 0, {}, std::move(warnings)};
}

std::string TerminalOutcomeMessage(JobOutcome outcome, const JobProgress& progress) {
    const auto with_reason = [](std::string message, const std::string& reason) {
        // A reason, when there is one, goes on its own line in parentheses.
        return reason.empty() ? message : message + "\n(" + reason + ")";
    };
    switch (outcome) {
        case JobOutcome::kNothingFound:
            return Say(Msg::kNothingFound);
        case JobOutcome::kUnreachable:
            return Say(Msg::kUnreachable);
        case JobOutcome::kWriteFailed:
            return with_reason(Say(Msg::kWriteFailed), progress.WriteError);
        case JobOutcome::kFailed:
            return with_reason(Say(Msg::kJobFailed), progress.FailureText);
        case JobOutcome::kStopped:
            return Say(Msg::kStopped);
        case JobOutcome::kPagesChanged: {
            // Lines written and kept, or nothing found on pages that read blank.
            std::string message = progress.JobResult == JobOutcome::kLinesWritten
                                      ? std::string()
                                      : Say(Msg::kNothingFound) + "\n";
            return message + Say(Msg::kPagesChanged) + "\n(" +
                   PageWatchFindings(progress.Watch, CurrentLanguage() == Language::kJapanese) +
                   ")";
        }
        // Lines written need no message beyond the summary, so an empty text is returned.
        case JobOutcome::kLinesWritten:
            break;
    }
    return {};
}

std::string TerminalSummary(const JobProgress& progress, const std::string& csv_path) {
    return Say(Msg::kSummary,
               {std::to_string(progress.LinesWritten), std::to_string(progress.ItemPagesUnanswered),
                std::to_string(progress.PicturesSaved), std::to_string(progress.PicturesFailed),
                ClockText(progress.ElapsedMs), csv_path}) +
           (PagesSeemChanged(progress.Watch)
                ? std::string(CurrentLanguage() == Language::kJapanese ? "、" : ", ") +
                      Say(Msg::kPagesChangedShort)
                : std::string());
}

}  // namespace zelvo
