// Every message of the terminal programs (zelvo-fetch, zelvo-catalogue), in
// Japanese and in English, in one table. The language is chosen once, from
// the locale's environment: Japanese when the first of LC_ALL, LC_MESSAGES
// and LANG that is set (and not empty) starts with "ja", English otherwise.
// The window keeps its own Japanese texts and does not use this table.
//
// To add a message: a name in `Msg` (before kCount) and its row in
// terminal_texts.cpp, in the same order; the table test checks both.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zelvo {

enum class Language { kJapanese, kEnglish };

// The language that LC_ALL, LC_MESSAGES and LANG ask for (the first one set);
// with none of them set, the user's display language where the system keeps
// one (Windows), else English.
Language LanguageFromEnvironment();

// The language of every Say(); LanguageFromEnvironment() unless set.
Language CurrentLanguage();
void SetLanguage(Language language);

enum class Msg : int {
    // Help and --version.
    kHelpHelp,
    kVersionHelp,
    kHelpUsage,
    kHelpOptions,
    kHelpRequired,
    kHelpSubcommands,
    kFetchDescription,
    kFetchOut,
    kFetchBaseAddress,
    kFetchDataDir,
    kFetchRequestInterval,
    kFetchCaFile,
    kFetchEncoding,
    kFetchImages,
    kFetchOutageWait,
    kFetchResume,
    kFetchQuiet,
    kFetchCheckPages,
    kFetchSearchGroup,
    kFetchWord,
    kFetchPriceMin,
    kFetchPriceMax,
    kFetchOrder,
    kFetchSale,
    kFetchReadyToShip,
    kFetchExcludeNoBrand,
    kFetchNoDuty,
    kFetchIncludeUnavailable,
    kFetchTopCategory,
    kFetchCategory,
    kFetchSellerGroup,
    kFetchSeller,
    kFetchInfo,
    kCatalogueDescription,
    kCatalogueHarvest,
    kCatalogueShow,
    kCatalogueDataDir,
    kCatalogueBaseAddress,
    kCatalogueCaFile,
    kCatalogueTop,
    kCatalogueTopLevel,
    kSearchDescription,

    // Reading the command line.
    kUnknownArguments,  // {1}: the arguments
    kMissingValue,      // {1}: the option
    kBadCommandLine,    // {1}: the option or argument
    kNeedsSubcommand,   // {1}: the program
    kOutRequired,
    kWholeNumberInRange,       // {1} option, {2} value, {3} lowest, {4} highest
    kWholeNumberAtLeast0,      // {1} option, {2} value
    kPriceNotDigits,           // {1} option, {2} value
    kEncodingUnknown,          // {1}: the value
    kWordTooLong,              // {1} value, {2} the limit
    kSellerTooLong,            // {1} value, {2} the limit
    kSearchOptionsWithSeller,  // {1}: the options
    kInfoWithoutSeller,
    kCategoryNotCode,  // {1}: the value
    kCategoryNeedsTop,
    kCategoryNotInTree,   // {1} code, {2} top-level category
    kTopCategoryUnknown,  // {1} value, {2} last position
    kTooManyCategories,   // {1}: the categories not searched
    kCaFileUnusable,      // {1} path, {2} reason
    kOutUnusable,         // {1} path, {2} reason
    kImagesEmpty,
    kImagesUnusable,  // {1} path, {2} reason
    kSellerEmpty,
    kSellerInvalid,  // {1}: the value
    kReasonNoSuchFile,
    kReasonNotAFile,
    kReasonNotReadable,
    kReasonNoSuchFolder,
    kReasonNotAFolder,
    kReasonNotWritable,
    kReasonIsAFolder,
    kDatabaseUnusable,  // {1}: the database file
    kDatabaseBusy,      // {1}: the database file

    // Resuming.
    kResumeNoJob,      // {1} CSV file, {2} its settings file
    kResumeDiffers,    // {1}: the options
    kStartedOver,      // {1}: the CSV file
    kResumeHint,       // {1}: the CSV file
    kResumeNotWhole,   // {1}: the settings file
    kResumeOtherFile,  // {1} settings file, {2} the CSV file it is for, {3} the file given
    kResumeImages,     // {1} settings file, {2} picture folder, {3} reason
    kJobBusy,          // {1}: the CSV file
    kJobLockFailed,    // {1} lock file, {2} reason

    // How a job ended.
    kNothingFound,
    kUnreachable,
    kWriteFailed,
    kJobFailed,
    kStopped,
    kPagesChanged,
    kPagesChangedShort,  // for the summary line
    kCheckPagesHint,
    kCheckPassed,
    kCheckFailed,
    kSummary,  // {1} lines, {2} pages without an answer, {3} pictures saved, {4} failed,
               // {5} time taken, {6} the CSV file

    // Progress.
    kProgressLine,   // {1} caption, {2} current, {3} total (a line per product off a terminal)
    kSellerCaption,  // {1} seller ID, {2} what is read
    kCurrentItems,
    kSalesRecord,
    kWaitingFor,  // {1}: m:ss waited for the marketplace
    kTimeTaken,   // {1}: m:ss
    kTimeLeft,    // {1}: m:ss, or "--:--" before it is known

    // zelvo-catalogue.
    kTopOutOfRange,  // {1} value, {2} last position
    kHarvestFailed,
    kNoThirdLevelList,  // {1}: the page's address
    kHarvestDone,       // {1} second-level rows, {2} third-level rows
    kHarvestFound,      // {1}: second-level categories found so far
    kHarvestPage,       // {1} page, {2} of how many
    kShowPosition,      // {1}: the position in the top-level list

    kCount
};

// The message in the current language with {1} ... {9} replaced by `args`.
std::string Say(Msg id, std::initializer_list<std::string_view> args = {});
std::string SayIn(Language language, Msg id, std::initializer_list<std::string_view> args = {});

// What the terminal programs say when the category database `file` cannot be
// used: busy (another program holds it: try again) or unusable (missing or
// damaged), then the database's own text `why` in parentheses.
std::string SayDatabaseProblem(std::string_view file, bool busy, std::string_view why);

// The row of the table for `id`, for the table's own test.
struct MessageRow {
    Msg id;
    const char* ja;
    const char* en;
};
const MessageRow& MessageRowOf(Msg id);

}  // namespace zelvo
