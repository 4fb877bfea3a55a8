/*
 * Builds and prints the two-level tree under one top-level category from the joined rows.
 * Consecutive rows with the same second-level name form one node, and FormatCategoryTree prints
 * the top line, then each node with its children indented.
 */
#include "catalogue/category_tree.h"

namespace zelvo {
namespace {

void AppendLine(std::string& out, int depth, std::string_view name, std::int64_t code) {
    // Each level indents two spaces, so depth 2, name Foo and code 12 give "    Foo (12)".
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out.append(name).append(" (").append(std::to_string(code)).append(")\n");
}

}  // namespace

std::vector<CategoryNode> BuildCategoryTree(const std::vector<CategoryTreeRow>& rows) {
    std::vector<CategoryNode> nodes;
    for (const CategoryTreeRow& row : rows) {
        if (nodes.empty() || row.ct2_name != nodes.back().name) {
            nodes.push_back({row.ct2_code, row.ct2_name, {}});
        }
        // A row with an empty third-level name still opens its node but adds no child.
        if (!row.ct3_name.empty())
            nodes.back().children.push_back({row.ct3_code, row.ct3_name, {}});
    }
    return nodes;
}

std::string FormatCategoryTree(std::string_view top_name, std::int64_t top_code,
                               const std::vector<CategoryNode>& nodes) {
    std::string out;
    AppendLine(out, 0, top_name, top_code);
    for (const CategoryNode& node : nodes) {
        AppendLine(out, 1, node.name, node.code);
        for (const CategoryNode& child : node.children) AppendLine(out, 2, child.name, child.code);
    }
    return out;
}

}  // namespace zelvo
