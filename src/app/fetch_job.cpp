#include "app/fetch_job.h"

#include <algorithm>
#include <filesystem>

#include "engine/job_outcome.h"
#include "engine/launch_checks.h"
#include "web/text.h"

namespace zelvo {
namespace {

FetchJobSetup Refuse(int exit_code, std::string message) {
    return {std::nullopt, exit_code, std::move(message)};
}

}  // namespace

std::vector<CategoryTreeNode> FlattenCategoryTree(const std::vector<CategoryNode>& tree) {
    std::vector<CategoryTreeNode> nodes;
    for (const CategoryNode& second : tree) {
        const int parent = static_cast<int>(nodes.size());
        nodes.push_back({0, Sjis(" " + second.name), -1, second.code});
        for (const CategoryNode& third : second.children) {
            nodes.push_back({1, Sjis(" " + third.name), parent, third.code});
        }
    }
    return nodes;
}

FetchJobSetup BuildFetchJob(const FetchOptions& o, const std::string& program_folder,
                            const std::string& base_address, const CategoryChoices* categories) {
    RetrievalJob job;
    job.BaseAddress = base_address;
    job.PageFilePath = program_folder + "db/tmp.dat";
    job.CsvPath = WithCsvExtension(o.out);

    if (o.seller) {
        const SellerCheck seller = NormaliseSeller(*o.seller);
        if (seller.error != LaunchError::kNone) {
            return Refuse(kExitInvalidInput, std::string(LaunchMessage(seller.error)));
        }
        job.CheckSeller = true;
        job.Seller = seller.seller;
        job.Info = o.info;
    } else {
        job.Word = Sjis(Trim(o.word));
        job.PriceMin = Trim(o.price_min);
        job.PriceMax = Trim(o.price_max);
        SwapPriceBounds(job.PriceMin, job.PriceMax);
        job.Order = o.order;
        job.Condition1 = o.sale;
        job.Condition2 = o.ready_to_ship;
        job.Condition3 = o.exclude_no_brand;
        job.Condition4 = o.no_duty;
        job.Condition5 = o.include_unavailable;
        job.Category = o.top_category;
        if (o.top_category > 0 || !o.categories.empty()) {
            if (categories == nullptr) {
                return Refuse(kExitInvalidInput, "The category database could not be read.");
            }
            if (static_cast<size_t>(o.top_category) >= categories->top_names.size()) {
                return Refuse(kExitInvalidInput,
                              "--top-category " + std::to_string(o.top_category) +
                                  " is not in the top-level list (0 to " +
                                  std::to_string(categories->top_names.size() - 1) + ").");
            }
            job.CategoryName = Sjis(categories->top_names[static_cast<size_t>(o.top_category)]);
        }
        if (!o.categories.empty()) {
            if (o.top_category == 0) {
                return Refuse(kExitInvalidInput,
                              "--category needs --top-category: the codes are looked up in "
                              "the tree of one top-level category.");
            }
            job.CategoryTree = FlattenCategoryTree(categories->tree);
            for (long long code : o.categories) {
                const bool known = std::any_of(job.CategoryTree.begin(), job.CategoryTree.end(),
                                               [code](const CategoryTreeNode& n) {
                                                   return n.Level == 1 && n.CategoryCode == code;
                                               });
                if (!known) {
                    return Refuse(kExitInvalidInput,
                                  "--category " + std::to_string(code) +
                                      " is not a third-level category of this top-level category.");
                }
            }
            // Listed in tree order, as the window lists ticked nodes.
            for (size_t i = 0; i < job.CategoryTree.size(); ++i) {
                const CategoryTreeNode& node = job.CategoryTree[i];
                if (node.Level == 1 && std::find(o.categories.begin(), o.categories.end(),
                                                 node.CategoryCode) != o.categories.end()) {
                    job.CategoryList += std::to_string(i) + ",";
                }
            }
        }
    }

    if (o.images) {
        const FolderCheck folder = CheckImageFolder(*o.images);
        if (folder.error != LaunchError::kNone) {
            return Refuse(kExitInvalidInput, std::string(LaunchMessage(folder.error)));
        }
        job.CheckImage = true;
        job.ImageDir = folder.folder;
    }
    return {std::move(job), 0, {}};
}

}  // namespace zelvo
