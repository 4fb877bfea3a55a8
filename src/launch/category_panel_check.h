// The page check's rule for the category panel: the catalogue reads that
// page, the engine walks the check, and this joins the two (the engine does
// not use the catalogue).
#pragma once

#include <vector>

#include "engine/page_check.h"
#include "text/page_lines.h"

namespace zelvo {

// The panel's one family: its opening line, and how many second-level
// categories it gives with the first one's name. Pure.
std::vector<FamilyCheck> CheckCategoryPanel(const PageLines& page);

}  // namespace zelvo
