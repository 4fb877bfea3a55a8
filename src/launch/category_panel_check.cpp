/*
 * Checks one family, the panel line that FindSecondLevelPanel finds. It gives a value only when
 * that line exists and ReadSecondLevelPanel returns rows: the row count and the first row's name.
 */
#include "launch/category_panel_check.h"

#include "catalogue/category_page_reader.h"

namespace zelvo {

std::vector<FamilyCheck> CheckCategoryPanel(const PageLines& page) {
    FamilyCheck panel{Labelled("second-level panel", "<ul ", kPanelOpeningMarker),
                      true,
                      FindSecondLevelPanel(page),
                      {}};
    const std::vector<Category2Row> rows = ReadSecondLevelPanel(page);
    if (panel.line && !rows.empty()) {
        panel.value = std::to_string(rows.size()) + " categories, first " + rows.front().ct2_name;
    }
    return {panel};
}

}  // namespace zelvo
