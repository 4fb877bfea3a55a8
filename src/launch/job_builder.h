// Turns a front end's inputs into a RetrievalJob: the one place where the
// inputs are checked, trimmed, converted to CP932 and where the category tree
// becomes the job's flat node list. The window and zelvo-fetch differ only in
// where the values come from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/category_tree.h"
#include "catalogue/sqlite_db.h"
#include "engine/job_settings.h"
#include "engine/retrieval_job.h"
#include "launch/launch_checks.h"
#include "settings/market_settings.h"

namespace zelvo {

// Everything a job is made from, UTF-8 as the user gave it. The fields carry
// the names of the RetrievalJob fields that they become.
struct JobInputs {
    bool CheckSeller = false;
    std::string Seller;  // a seller ID or the address of a seller's page
    int Info = 0;        // 0 current items, 1 sales record, 2 both

    std::string Word;
    std::string PriceMin;
    std::string PriceMax;
    int Order = 0;
    bool Condition1 = false;   // sale items
    bool Condition2 = false;   // ready to ship
    bool Condition3 = false;   // exclude no-brand
    bool Condition4 = false;   // no duty to pay
    bool Condition5 = false;   // include items that cannot be bought
    int Category = 0;          // position in the top-level list; 0: all categories
    std::string CategoryName;  // that list entry
    // The top-level category's code, when the front end has read it with the
    // list already; otherwise ResolveTopCategoryCode looks it up.
    std::optional<std::int64_t> TopCategoryCode;
    // The second and third levels of the top-level category, and the indices
    // of the ticked nodes in display order (FlattenCategoryTree's order).
    std::vector<CategoryNode> CategoryTree;
    std::vector<int> CategoryList;

    bool CheckImage = false;
    std::string ImageDir;

    std::string CsvPath;  // may be left empty and set once the file is chosen
    CsvEncoding Encoding = CsvEncoding::kShiftJis;
};

struct JobBuild {
    // The job, or nothing when a check failed.
    std::optional<RetrievalJob> job;
    LaunchError error = LaunchError::kNone;
    // What the checks made of the inputs, also when a later check failed (the
    // window shows them in its controls): the bare seller ID, the price bounds
    // after a swap, the picture folder ending in "/" (also when it is not
    // writable, for the message: ComposeLaunchMessage(error, image_dir)).
    std::string seller;
    bool prices_swapped = false;
    std::string price_min;
    std::string price_max;
    std::string image_dir;
};

// The inputs that a job was built from, as a front end shows them again (a
// stored job resumed): texts in UTF-8 (the keyword as typed for a UTF-8 job
// that kept it), the ticked nodes as the job's CategoryList. `tree` is left
// empty and `top_category_name` unset: the front end has the lists.
JobInputs InputsOfJob(const RetrievalJob& job);

// The tree in display order (each second-level node, then its children), as
// the job sees it: captions " " + name in CP932, parents by index.
std::vector<CategoryTreeNode> FlattenCategoryTree(const std::vector<CategoryNode>& tree);

// Checks in the window's order: the seller (seller mode) or the price bounds
// (search mode), then the picture folder. Ticked nodes that are not
// third-level categories are left out of CategoryList. `program_folder` ends
// in "/" and holds db/, where the job's page file goes.
JobBuild BuildRetrievalJob(const JobInputs& inputs, const std::string& program_folder,
                           const MarketSettings& market);

// A search of one top-level category asks for that category's code: gives
// the job the code of the category at position Category, read from the
// category database, unless the job carries it already. "0" when the
// database has no such category. Seller jobs and searches of all categories
// are left as they are. Both front ends call it on the job they start, new or
// resumed, so that the worker never reads the database. Throws DatabaseError.
void ResolveTopCategoryCode(RetrievalJob& job, SqliteDb& db);

// True iff the job searches one top-level category and does not carry its
// code yet (ResolveTopCategoryCode has work to do): a new job whose inputs
// lacked the code, or an unfinished job stored without it.
bool LacksTopCategoryCode(const RetrievalJob& job);

// What is beside a CSV file of an unfinished job.
enum class UnfinishedJobState {
    kNone,       // no settings file (FILE.job)
    kReady,      // the whole settings of a job on this very file
    kNotWhole,   // a settings file that cannot be read, is cut short or changed,
                 // or was written before settings files proved themselves whole
    kOtherFile,  // whole settings of a job on another file (moved or copied here)
};

struct UnfinishedJob {
    UnfinishedJobState state = UnfinishedJobState::kNone;
    // kReady: the settings, CsvPath being the file asked about.
    std::optional<StoredJob> stored;
    // kOtherFile: the CSV file the settings are for.
    std::string stored_csv_path;
};

// Reads the settings beside `csv_path` and tells whether they can finish the
// job on it.
UnfinishedJob FindUnfinishedJob(const std::string& csv_path);

// Whether two paths name one CSV file: the same file name in the same folder
// (the folder found through the file system, so that a folder reached through
// a symbolic link or a relative path counts as itself). Relative paths are
// taken from the current folder.
bool SameCsvFile(const std::string& a, const std::string& b);

// The job to finish an unfinished one: its stored settings, this run's
// marketplace settings and page folder, the picture folder checked again.
JobBuild BuildResumedJob(const StoredJob& stored, const std::string& program_folder,
                         const MarketSettings& market);

// The inputs in which two jobs differ, named as zelvo-fetch's options name
// them without the dashes ("word", "price-min", "category", "images" ...).
std::vector<std::string> DifferingInputs(const RetrievalJob& a, const RetrievalJob& b);

}  // namespace zelvo
