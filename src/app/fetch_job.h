// Turns zelvo-fetch's options into a checked retrieval job, as the window's
// launch does with its controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/fetch_options.h"
#include "catalogue/category_tree.h"
#include "engine/retrieval_job.h"

namespace zelvo {

// What the category database offers the job (UTF-8 names).
struct CategoryChoices {
    std::vector<std::string> top_names;  // list position 0 is all categories
    // The second and third levels of the chosen top-level category.
    std::vector<CategoryNode> tree;
};

struct FetchJobSetup {
    std::optional<RetrievalJob> job;  // empty when the input was refused
    int exit_code = 0;
    std::string message;  // why, for stderr (UTF-8)
};

// The tree in display order (each second-level node, then its children), as
// the job sees it: captions " " + name in CP932.
std::vector<CategoryTreeNode> FlattenCategoryTree(const std::vector<CategoryNode>& tree);

// Checks and normalises the options. `program_folder` ends in "/";
// `base_address` is the one to use. `categories` is needed for a search with
// --top-category above 0 or with --category.
FetchJobSetup BuildFetchJob(const FetchOptions& options, const std::string& program_folder,
                            const std::string& base_address, const CategoryChoices* categories);

}  // namespace zelvo
