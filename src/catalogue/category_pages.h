// Renders the marketplace's category pages from category rows: the pages that
// the harvest reads back into exactly these rows. Used by the tests and by the
// sample marketplace; the programs do not link it.
//
// Names are written as they are, not escaped as HTML: the harvest takes the
// visible text of a line as it stands and decodes no character references, so
// names must not hold "<", ">" or "&", nor start or end with white space.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "catalogue/category_database.h"

namespace zelvo {

struct CategoryCatalogue {
    std::vector<Category1Row> top;     // for the panel's headings only; may be empty
    std::vector<Category2Row> second;  // in T02_Category2 ID order
    std::vector<Category3Row> third;   // in T03_Category3 ID order, grouped by second level
    bool operator==(const CategoryCatalogue&) const = default;
};

// The second-level panel: from the first "<ul" with "n_search_CatContBox_inbox"
// to the "<p " with "search_popup_Listlink". A new list starts wherever the
// top-level code changes, headed by the top-level name when `top` knows it.
// Each entry is six lines: "<li" with "cell_", the code line ("-C" + code +
// "/\""), the parent line ("par=\"" + code + "\""), two more, the name line.
std::vector<std::string> RenderSecondLevelPanel(const CategoryCatalogue& catalogue);

// The third-level filter panel of `parent`: a "<ul" with "cate-3-filter-list",
// the category itself as the entry marked "selected", one "ftsS" entry per
// third-level row of `parent` (a placeholder row gives none), then the "<di"
// line with "keyword_hit_area". The wave dash "～" of a name is written as
// U+301C, as the marketplace's pages have it.
std::vector<std::string> RenderThirdLevelPanel(const CategoryCatalogue& catalogue,
                                               const Category2Row& parent);

// Whole pages, lines ended by "\n". The third-level page puts its panel after
// line 2000, where the harvest starts looking.
std::string RenderSecondLevelPage(const CategoryCatalogue& catalogue);
std::string RenderThirdLevelPage(const CategoryCatalogue& catalogue, const Category2Row& parent);

// Every page a harvest requests, by path below the base address: "r/-C1001/"
// and "r/-C" + code + "/" for each second-level row.
std::map<std::string, std::string> RenderCategoryPages(const CategoryCatalogue& catalogue);

}  // namespace zelvo
