// What a retrieval job is given, and what it reports while it runs.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_watch.h"
#include "settings/market_settings.h"
#include "web/marketplace.h"

namespace zelvo {

// How the CSV file is written. Shift-JIS (CP932) is what Japanese Excel opens
// directly; UTF-8 (with a byte order mark) keeps every character of the pages.
enum class CsvEncoding { kShiftJis, kUtf8 };

// The encodings' names, as the command line, the window's settings file and a
// job's settings spell them.
constexpr std::string_view CsvEncodingName(CsvEncoding encoding) {
    return encoding == CsvEncoding::kUtf8 ? "utf-8" : "shift-jis";
}
// The encoding of that exact name; nullopt for any other text.
constexpr std::optional<CsvEncoding> CsvEncodingNamed(std::string_view name) {
    for (CsvEncoding encoding : {CsvEncoding::kShiftJis, CsvEncoding::kUtf8}) {
        if (name == CsvEncodingName(encoding)) return encoding;
    }
    return std::nullopt;
}

// One node of the category tree as the window lists it, by absolute index.
struct CategoryTreeNode {
    int Level = 0;     // 0: second-level category, 1: third-level category
    std::string Text;  // caption, CP932
    int Parent = -1;   // absolute index of the parent node (level 1 only)
    long long CategoryCode = 0;
};

// The job's settings, validated and normalised by the front end before the
// job starts. Texts are CP932 bytes unless said otherwise; nothing changes
// them while the job runs.
struct RetrievalJob {
    std::string CsvPath;  // file system path (UTF-8); its extension is ".csv" in any case
    CsvEncoding Encoding = CsvEncoding::kShiftJis;
    bool CheckSeller = false;  // true: seller mode; false: search mode
    std::string Seller;        // numeric seller ID (seller mode)
    int Info = 0;              // 0 current items, 1 sales record, 2 both (seller mode)
    std::string Word;          // keyword; empty for none
    std::string PriceMin;      // price bounds as typed; empty for no bound
    std::string PriceMax;
    int Order = 0;            // sort order 0 to 4
    bool Condition1 = false;  // sale items
    bool Condition2 = false;  // ready to ship
    bool Condition3 = false;  // exclude no-brand
    bool Condition4 = false;  // no duty to pay
    bool Condition5 = false;  // include items that cannot be bought
    int Category = 0;         // position in the top-level list; 0 is all categories
    std::string CategoryName;
    // Absolute indices (into CategoryTree) of the ticked third-level nodes,
    // in tree order; the job searches in the first five.
    std::vector<int> CategoryList;
    std::vector<CategoryTreeNode> CategoryTree;
    bool CheckImage = false;
    std::string ImageDir;  // file system path (UTF-8), ending in "/"

    // The keyword as it was typed (UTF-8, trimmed). A UTF-8 job searches for
    // it as it is, characters that CP932 lacks (and Word holds as "?")
    // included; empty: Word is searched for.
    std::string WordUtf8;

    // The code of the top-level category at position Category (decimal
    // text), looked up by the launch before the job starts, so that the
    // worker never reads the category database. Empty, or "0" when the
    // database has no such category: the search then asks for code 0.
    std::string TopCategoryCode;

    // Where the job reaches the marketplace, and where the file through which
    // every page of the job passes goes: the worker creates a file of its own
    // in PageFolder (the data folder's db/) and removes it at the job's end.
    // Tests may name the file itself in PageFilePath instead.
    std::string BaseAddress = std::string(kDefaultBaseAddress);
    std::string PageFolder;
    std::string PageFilePath;
    std::string CaFile;  // an extra PEM bundle to trust (UTF-8 path); empty for none
    int RequestIntervalMs = kDefaultRequestIntervalMs;  // the pause after each page
    // How long the job waits for a marketplace that stopped answering in the
    // middle of the job before it ends as unreachable (resumable).
    int OutageWaitSeconds = kDefaultOutageWaitSeconds;

    // Finish the unfinished job left at CsvPath (its ".part" or the CSV
    // itself and its ".job" settings): the products already written are
    // skipped and the rest appended.
    bool Resume = false;
};

// How a job ended. The worker records the first five in JobProgress::JobResult;
// the front ends add the last two, which only the job's end tells
// (ClassifyOutcome).
enum class JobOutcome {
    kNothingFound,  // no product line was written
    kLinesWritten,  // at least one product line is in the file
    kFailed,        // an unexpected error ended the job (JobProgress::FailureText says which)
    kWriteFailed,   // the CSV, the page file, the .job or a picture could not be written
    kUnreachable,   // no listing page of the job got any response from the marketplace
    // The job ran to its end (with lines or without), but the pages seem to
    // have changed (PagesSeemChanged): its results may be incomplete.
    kPagesChanged,
    kStopped,  // the user asked to stop
};

// Written by the worker; read by the front end inside the worker's
// notifications (JobRunning at any time).
struct JobProgress {
    std::atomic<bool> JobRunning{false};
    JobOutcome JobResult = JobOutcome::kNothingFound;
    int SearchCount = 0;  // the progress bar's maximum
    int ItemTotal = 0;
    int ItemCurrent = 0;
    std::string StatusCaption;    // CP932
    std::string TopCategoryCode;  // decimal text
    std::string WriteError;       // why a file could not be written, for the user
    std::string FailureText;      // the unexpected error that ended the job

    // What the job did, for its summary.
    int LinesWritten = 0;         // product lines and shortened lines
    int ItemPagesUnanswered = 0;  // product pages that got no answer
    int PicturesSaved = 0;
    int PicturesFailed = 0;   // not saved: no answer, or an answer other than 2xx
    long long ElapsedMs = 0;  // from the start to the end of the job
    int LinesResumed = 0;     // product lines an earlier run of the job wrote
    // What the pages gave, to notice that the marketplace changed them.
    PageWatch Watch;

    // While the marketplace does not answer in the middle of a job: how long
    // the job has waited for it so far (0 when it answers).
    long long OutageWaitedMs = 0;
    // The job gave up waiting (after OutageWaitSeconds); it can be resumed.
    bool OutageEnded = false;
    // The job did not run to its end and left what a resume needs.
    bool Resumable = false;
};

}  // namespace zelvo
