/*
 * Builds a RetrievalJob either from a front end's inputs or from stored settings. Both paths go
 * through SetMarket, so this run's marketplace settings and page folder replace whatever the job
 * held. A failed check ends the build early, returning a JobBuild with the error, no job, and what
 * the checks had made so far. Seller jobs fill only the seller fields, and search jobs only the
 * search fields. FindUnfinishedJob reads the settings beside a CSV file and, through SameCsvFile,
 * decides whether BuildResumedJob may finish that job.
 */
#include "launch/job_builder.h"

#include <filesystem>

#include "catalogue/category_database.h"
#include "platform/paths.h"
#include "settings/program_folder.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

void SetMarket(RetrievalJob& job, const std::string& program_folder, const MarketSettings& market) {
    job.BaseAddress = market.base_address;
    job.CaFile = market.ca_file;
    job.RequestIntervalMs = market.request_interval_ms;
    job.OutageWaitSeconds = market.outage_wait_seconds;
    job.PageFolder = DbFolder(program_folder);
}

// Absolute indices of the ticked third-level nodes, in tree order.
std::vector<int> CategoryListOf(const std::vector<CategoryTreeNode>& nodes,
                                const std::vector<int>& ticked) {
    // A mask is used, so negative and out-of-range indices are ignored and duplicates count once.
    // The result follows tree order, not tick order, and keeps only Level 1 nodes: ticks {3, 1, 1,
    // 99} over a tree whose nodes 1 and 3 are third-level give {1, 3}.
    std::vector<bool> is_ticked(nodes.size(), false);
    for (int index : ticked) {
        if (index >= 0 && static_cast<size_t>(index) < nodes.size()) {
            is_ticked[static_cast<size_t>(index)] = true;
        }
    }
    std::vector<int> list;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (is_ticked[i] && nodes[i].Level == 1) list.push_back(static_cast<int>(i));
    }
    return list;
}

}  // namespace

std::vector<CategoryTreeNode> FlattenCategoryTree(const std::vector<CategoryNode>& tree) {
    std::vector<CategoryTreeNode> nodes;
    for (const CategoryNode& second : tree) {
        // This is the index the second-level node is about to get, taken before its push so that
        // its children can point to it.
        const int parent = static_cast<int>(nodes.size());
        nodes.push_back({0, Sjis(" " + second.name), -1, second.code});
        for (const CategoryNode& third : second.children) {
            nodes.push_back({1, Sjis(" " + third.name), parent, third.code});
        }
    }
    return nodes;
}

JobInputs InputsOfJob(const RetrievalJob& job) {
    JobInputs in;
    in.CheckSeller = job.CheckSeller;
    in.Seller = job.Seller;  // digits only
    in.Info = job.Info;
    // The UTF-8 keyword is given back only for a UTF-8 job that kept it. Otherwise the CP932
    // keyword is converted back, and characters that CP932 lacks stay lost.
    const bool typed = job.Encoding == CsvEncoding::kUtf8 && !job.WordUtf8.empty();
    in.Word = typed ? job.WordUtf8 : Cp932ToUtf8(job.Word);
    in.PriceMin = job.PriceMin;  // digits only
    in.PriceMax = job.PriceMax;
    in.Order = job.Order;
    in.Condition1 = job.Condition1;
    in.Condition2 = job.Condition2;
    in.Condition3 = job.Condition3;
    in.Condition4 = job.Condition4;
    in.Condition5 = job.Condition5;
    in.Category = job.Category;
    in.CategoryList = job.CategoryList;
    in.CheckImage = job.CheckImage;
    in.ImageDir = job.ImageDir;
    in.CsvPath = job.CsvPath;
    in.Encoding = job.Encoding;
    return in;
}

JobBuild BuildRetrievalJob(const JobInputs& in, const std::string& program_folder,
                           const MarketSettings& market) {
    JobBuild build;
    RetrievalJob job;
    SetMarket(job, program_folder, market);
    job.CsvPath = in.CsvPath.empty() ? std::string() : WithCsvExtension(in.CsvPath);
    job.Encoding = in.Encoding;

    if (in.CheckSeller) {
        const SellerCheck seller = NormaliseSeller(in.Seller);
        // A bad seller returns a build without a job, and build.seller stays empty.
        if (seller.error != LaunchError::kNone) {
            build.error = seller.error;
            return build;
        }
        build.seller = seller.seller;
        job.CheckSeller = true;
        job.Seller = seller.seller;
        job.Info = in.Info;
    } else {
        build.price_min = in.PriceMin;
        build.price_max = in.PriceMax;
        // The build keeps the bounds as SwapPriceBounds left them, untrimmed, for the window to
        // show; the job stores them trimmed.
        build.prices_swapped = SwapPriceBounds(build.price_min, build.price_max);
        // The keyword is kept in both encodings because CP932 can merge different characters,
        // which DifferingInputs and InputsOfJob then tell apart.
        job.Word = Sjis(Trim(in.Word));
        job.WordUtf8 = Trim(in.Word);
        job.PriceMin = Trim(build.price_min);
        job.PriceMax = Trim(build.price_max);
        job.Order = in.Order;
        job.Condition1 = in.Condition1;
        job.Condition2 = in.Condition2;
        job.Condition3 = in.Condition3;
        job.Condition4 = in.Condition4;
        job.Condition5 = in.Condition5;
        job.Category = in.Category;
        job.CategoryName = Sjis(in.CategoryName);
        // Left empty when the front end did not read the code; LacksTopCategoryCode then reports
        // it.
        if (in.TopCategoryCode) job.TopCategoryCode = std::to_string(*in.TopCategoryCode);
        job.CategoryTree = FlattenCategoryTree(in.CategoryTree);
        // Works on the flattened tree, so the ticked indices must follow FlattenCategoryTree's
        // order.
        job.CategoryList = CategoryListOf(job.CategoryTree, in.CategoryList);
    }

    if (in.CheckImage) {
        const FolderCheck folder = CheckImageFolder(in.ImageDir);
        // Set before the error test, so the message can name the folder even when it is rejected.
        build.image_dir = folder.folder;
        if (folder.error != LaunchError::kNone) {
            build.error = folder.error;
            return build;
        }
        job.CheckImage = true;
        job.ImageDir = folder.folder;
    }
    build.job = std::move(job);
    return build;
}

bool LacksTopCategoryCode(const RetrievalJob& job) {
    return !job.CheckSeller && job.Category > 0 && job.TopCategoryCode.empty();
}

void ResolveTopCategoryCode(RetrievalJob& job, SqliteDb& db) {
    if (!LacksTopCategoryCode(job)) return;
    // A category missing from the database yields "0". The field is then non-empty, so a second
    // call does nothing.
    job.TopCategoryCode = std::to_string(ReadTopCategoryCode(db, job.Category).value_or(0));
}

bool SameCsvFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path first = fs::absolute(platform::PathFromUtf8(a), ec);
    if (ec) return false;
    const fs::path second = fs::absolute(platform::PathFromUtf8(b), ec);
    // The file names must be equal and non-empty. A path ending in a separator has an empty name,
    // so it never matches.
    if (ec || first.filename().empty() || first.filename() != second.filename()) return false;
    // Only the folders go through equivalent. An error there, such as a missing folder, gives
    // false.
    return fs::equivalent(first.parent_path(), second.parent_path(), ec) && !ec;
}

UnfinishedJob FindUnfinishedJob(const std::string& csv_path) {
    namespace fs = std::filesystem;
    UnfinishedJob found;
    std::error_code ec;
    // symlink_status tests the settings entry itself, so even a link without a target counts as
    // present. An error counts as absent and gives kNone.
    if (!fs::exists(fs::symlink_status(platform::PathFromUtf8(JobSettingsPath(csv_path)), ec))) {
        return found;
    }
    found.stored = LoadJobSettings(csv_path);
    if (!found.stored) {
        found.state = UnfinishedJobState::kNotWhole;
    } else if (!SameCsvFile(found.stored->job.CsvPath, csv_path)) {
        found.state = UnfinishedJobState::kOtherFile;
        found.stored_csv_path = found.stored->job.CsvPath;
        // For another file only its path is kept; the stored settings are dropped so that they
        // cannot be resumed here.
        found.stored.reset();
    } else {
        found.state = UnfinishedJobState::kReady;
        // The stored path may name the same file another way, so the job is pointed at the path
        // asked about.
        found.stored->job.CsvPath = csv_path;
    }
    return found;
}

JobBuild BuildResumedJob(const StoredJob& stored, const std::string& program_folder,
                         const MarketSettings& market) {
    JobBuild build;
    RetrievalJob job = stored.job;
    SetMarket(job, program_folder, market);
    // The stored inputs are not checked again. Only the market settings, the page folder, Resume
    // and the rechecked picture folder change.
    job.Resume = true;
    build.seller = job.Seller;
    if (job.CheckImage) {
        const FolderCheck folder = CheckImageFolder(job.ImageDir);
        if (folder.error != LaunchError::kNone) {
            build.error = folder.error;
            build.image_dir = folder.folder;
            return build;
        }
        job.ImageDir = folder.folder;
        build.image_dir = folder.folder;
    }
    build.job = std::move(job);
    return build;
}

std::vector<std::string> DifferingInputs(const RetrievalJob& a, const RetrievalJob& b) {
    std::vector<std::string> names;
    const auto differ = [&names](bool different, const char* name) {
        if (different) names.push_back(name);
    };
    // A change of mode is reported as "seller". Mode inputs are compared only when both jobs share
    // a mode, so a seller job and a search job differ at most in "seller", "images" and
    // "encoding".
    differ(a.CheckSeller != b.CheckSeller, "seller");
    if (a.CheckSeller && b.CheckSeller) {
        differ(a.Seller != b.Seller, "seller");
        differ(a.Info != b.Info, "info");
    }
    if (!a.CheckSeller && !b.CheckSeller) {
        // "♡" and "✨" are both "?" in CP932, but not the same keyword.
        differ(a.Word != b.Word ||
                   (!a.WordUtf8.empty() && !b.WordUtf8.empty() && a.WordUtf8 != b.WordUtf8),
               "word");
        differ(a.PriceMin != b.PriceMin, "price-min");
        differ(a.PriceMax != b.PriceMax, "price-max");
        differ(a.Order != b.Order, "order");
        differ(a.Condition1 != b.Condition1, "sale");
        differ(a.Condition2 != b.Condition2, "ready-to-ship");
        differ(a.Condition3 != b.Condition3, "exclude-no-brand");
        differ(a.Condition4 != b.Condition4, "no-duty");
        differ(a.Condition5 != b.Condition5, "include-unavailable");
        differ(a.Category != b.Category, "top-category");
        // The ticked categories by their codes, so that a tree shown anew compares alike.
        const auto codes = [](const RetrievalJob& job) {
            std::vector<long long> list;
            for (const int index : job.CategoryList) {
                // Indices outside the tree are skipped; a negative one converts to a huge size_t
                // and is skipped too.
                if (static_cast<size_t>(index) < job.CategoryTree.size()) {
                    list.push_back(job.CategoryTree[static_cast<size_t>(index)].CategoryCode);
                }
            }
            return list;
        };
        differ(codes(a) != codes(b), "category");
    }
    // The folder counts only when both jobs save pictures.
    differ(a.CheckImage != b.CheckImage || (a.CheckImage && a.ImageDir != b.ImageDir), "images");
    differ(a.Encoding != b.Encoding, "encoding");
    return names;
}

}  // namespace zelvo
