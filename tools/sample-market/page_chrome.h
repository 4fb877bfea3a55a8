// What every page of the sample marketplace has around its content: the head
// with its style sheets and scripts, the site header and the footer. None of
// it holds a marker that a reader of the pages looks for.
#pragma once

#include <string_view>

#include "sample-market/market_text.h"

namespace zelvo::sample {

// From "<!DOCTYPE html>" to the <title> line; `title` is escaped already.
void WriteHeadStart(PageWriter& page, std::string_view title);

// The style sheets and scripts, "</head>", "<body>" and the site header with
// its navigation.
void WriteHeadEnd(PageWriter& page);

// The footer (with the "footer" id the sales pager scan stops at) and the
// document's end.
void WriteFooter(PageWriter& page);

}  // namespace zelvo::sample
