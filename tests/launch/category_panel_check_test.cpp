// The page check's rule for the category panel.
#include "launch/category_panel_check.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

TEST(CheckPages, ACategoryPageWithoutItsPanelFails) {
    std::string page;
    for (int i = 0; i < 10; ++i) page += "<div></div>\r\n";
    const std::vector<FamilyCheck> checks = CheckCategoryPanel(PageLines(page));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].family, "second-level panel (<ul n_search_CatContBox_inbox)");
    EXPECT_FALSE(checks[0].Passed());
}

}  // namespace
}  // namespace zelvo
