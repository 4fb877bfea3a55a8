// The search-result page. Its first 2,000 lines are the site's head, header,
// category panel and scripts; the results follow: the third-level category
// panel when the search is in a second-level category, the count line
// ("<p " with "totalitem_"), then one entry per product whose "syo_i" line
// carries the item ID, at most 80 per page.
#pragma once

#include <string>
#include <string_view>

#include "sample-market/market_catalogue.h"
#include "sample-market/search_query.h"

namespace zelvo::sample {

inline constexpr size_t kResultsFirstLine = 2000;
inline constexpr int kResultsPerPage = 80;

// `target` is the request target the query was read from (for the pager's
// links); pictures are addressed below `picture_origin` ("https://host:port").
// Also the category pages of the harvest: "r/-C1001/" carries the
// second-level panel (every search page does), and "r/-C" + a second-level
// code + "/" the third-level panel of that category.
std::string RenderSearchPage(const Market& market, const SearchQuery& query,
                             std::string_view target, std::string_view picture_origin);

// "/img/" + listing date + "/" + item ID + "/" + file: where a product's
// pictures are served.
std::string PictureAddress(std::string_view picture_origin, const Product& product,
                           std::string_view file);

}  // namespace zelvo::sample
