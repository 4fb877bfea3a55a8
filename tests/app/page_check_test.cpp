// zelvo-fetch --check-pages on small pages: which families pass, and that an
// empty result or an empty shop is not a missing marker.
#include "app/page_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo {
namespace {

// Pads the page with `filler` empty div lines before the given lines, each line ended by CRLF, so
// the markers sit deep in the page and the line numbers a check reports shift with the padding.
std::string PageAfter(size_t filler, const std::vector<std::string>& lines) {
    std::string page;
    for (size_t i = 0; i < filler; ++i) page += "<div></div>\r\n";
    for (const std::string& line : lines) page += line + "\r\n";
    return page;
}

// Joins the bracketed family name of each check that did not pass, in the checks' order; an empty
// string means every family passed, so one comparison covers a whole page.
std::string Failed(const std::vector<FamilyCheck>& checks) {
    std::string names;
    for (const FamilyCheck& check : checks) {
        if (!check.Passed()) names += "[" + check.family + "]";
    }
    return names;
}

// A count of 0 passes without product entries, while a nonzero count without syo_i lines fails
// only the entries family; "0件" in the seller link likewise passes with no listings.
TEST(CheckPages, ListingFamiliesPassWithTheirMarkersOrWithACountOfZero) {
    const std::string count = "<p class=\"totalitem_num\">該当件数<span>";
    struct Case {
        const char* name;
        std::vector<FamilyCheck> checks;
        std::string failed;
    } cases[] = {
        {"a result page",
         CheckResultPage(PageLines(PageAfter(2000, {count + "2</span>件</p>", "syo_i=\"7\" x"}))),
         ""},
        {"a search without hits", CheckResultPage(PageLines(PageAfter(2000, {count + "0</span>"}))),
         ""},
        {"a count without products",
         CheckResultPage(PageLines(PageAfter(2000, {count + "2</span>"}))),
         "[product entries (syo_i)]"},
        {"a result page renamed", CheckResultPage(PageLines(PageAfter(2000, {"<p>2件</p>"}))),
         "[match count (<p totalitem_)][product entries (syo_i)]"},
        {"a shop without listings",
         CheckSellerPage(PageLines(PageAfter(500, {"<a href=\"/buyer/5/item_1.html\">0件</a>"}))),
         ""},
        {"a shop's listings",
         CheckSellerPage(PageLines(
             PageAfter(500, {"<a href=\"/buyer/5/item_1.html\">1件</a>",
                             "<p class=\"buyeritem_name\">", "<a href=\"/item/77/\">Bag</a>"}))),
         ""},
        {"a category page without its panel", CheckCategoryPanel(PageLines(PageAfter(10, {}))),
         "[second-level panel (<ul n_search_CatContBox_inbox)]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Failed(c.checks), c.failed) << c.name;

    // Index 5 is "a shop's listings" in the table above, so reordering the cases breaks this
    // lookup.
    const std::vector<FamilyCheck> shop = cases[5].checks;
    ASSERT_EQ(shop.size(), 2u);
    EXPECT_EQ(shop[1].line, 501u);
    EXPECT_EQ(shop[1].value, "1 entry, first 77");
}

}  // namespace
}  // namespace zelvo
