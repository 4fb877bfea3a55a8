#include "app/fetch_job.h"

#include "launch/job_outcome.h"
#include "web/exit_codes.h"

namespace zelvo {
namespace {

FetchJobSetup Refuse(std::string message) {
    return {std::nullopt, kExitInvalidInput, std::move(message)};
}

// The display-order indices of the third-level nodes with one of `codes`;
// the first code that names no third-level node, if any.
std::optional<long long> TickCodes(const std::vector<CategoryNode>& tree,
                                   const std::vector<long long>& codes, std::vector<int>& ticked) {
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
        if (!known) return code;
    }
    return std::nullopt;
}

}  // namespace

FetchJobSetup BuildFetchJob(const FetchOptions& o, const std::string& program_folder,
                            const MarketSettings& market, const CategoryChoices* categories) {
    JobInputs in = o.inputs;
    in.csv_path = o.out;
    const int top = in.top_category;
    if (o.seller) {
        in.seller_mode = true;
        in.seller = *o.seller;
    } else {
        if (top > 0 || !o.categories.empty()) {
            if (categories == nullptr) return Refuse("The category database could not be read.");
            if (static_cast<size_t>(top) >= categories->top_names.size()) {
                return Refuse("--top-category " + std::to_string(top) +
                              " is not in the top-level list (0 to " +
                              std::to_string(categories->top_names.size() - 1) + ").");
            }
            in.top_category_name = categories->top_names[static_cast<size_t>(top)];
            in.top_category_code = categories->top_code;
            in.tree = categories->tree;
        }
        if (!o.categories.empty()) {
            if (top == 0) {
                return Refuse(
                    "--category needs --top-category: the codes are looked up in the tree of "
                    "one top-level category.");
            }
            if (const auto unknown = TickCodes(in.tree, o.categories, in.ticked)) {
                return Refuse("--category " + std::to_string(*unknown) +
                              " is not a third-level category of this top-level category.");
            }
        }
    }
    if (o.images) {
        in.save_images = true;
        in.image_dir = *o.images;
    }

    JobBuild build = BuildRetrievalJob(in, program_folder, market);
    if (!build.job) return Refuse(ComposeLaunchMessage(build.error, build.image_dir));
    return {std::move(build.job), 0, {}};
}

}  // namespace zelvo
