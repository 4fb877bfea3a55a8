// zelvo-fetch's side of the job launch: its options become the job builder's
// inputs, with the checks that only a command line needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/fetch_options.h"
#include "catalogue/category_tree.h"
#include "launch/job_builder.h"

namespace zelvo {

// What the category database offers the job (UTF-8 names).
struct CategoryChoices {
    std::vector<std::string> top_names;  // list position 0 is all categories
    // The code of the chosen top-level category, when it has one.
    std::optional<std::int64_t> top_code;
    // The second and third levels of the chosen top-level category.
    std::vector<CategoryNode> tree;
};

struct FetchJobSetup {
    std::optional<RetrievalJob> job;  // empty when the input was refused
    int exit_code = 0;
    std::string message;  // why, for stderr (UTF-8)
};

// Checks and normalises the options. `program_folder` ends in "/"; `market`
// has the command line's overrides applied already. `categories` is needed
// for a search with --top-category above 0 or with --category.
FetchJobSetup BuildFetchJob(const FetchOptions& options, const std::string& program_folder,
                            const MarketSettings& market, const CategoryChoices* categories);

}  // namespace zelvo
