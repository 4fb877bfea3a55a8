// The second and third levels of one top-level category as a two-level tree,
// grouped the way the window's category tree shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/category_database.h"

namespace zelvo {

struct CategoryNode {
    std::int64_t code = 0;
    std::string name;  // UTF-8
    std::vector<CategoryNode> children;
    bool operator==(const CategoryNode&) const = default;
};

// Walks the tree query's rows in order: a row whose CT2_Name differs from the
// previous row's starts a new second-level node (adjacent rows only, so a name
// that comes back after another starts a second node of the same name); every
// row with a non-empty CT3_Name adds a child to the current node. The first row
// always starts a node, even with an empty name, so no child is ever orphaned.
std::vector<CategoryNode> BuildCategoryTree(const std::vector<CategoryTreeRow>& rows);

// The tree as indented text for the terminal, one category a line:
//   name (code)
//     second-level name (code)
//       third-level name (code)
std::string FormatCategoryTree(std::string_view top_name, std::int64_t top_code,
                               const std::vector<CategoryNode>& nodes);

}  // namespace zelvo
