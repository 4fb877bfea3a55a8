// A seller's listing pages: current items ("buyer/" + ID + "/item_N.html") and
// sales record ("buyer/" + ID + "/sales_N.html"), 30 entries a page after more
// than 500 lines of head and header.
//
// Each entry starts at a "<p " line with "buyeritem_name" (line j). Line j+1
// is the product link ("<a href=\"/item/ID/\">") or, for a listing made in
// answer to a buyer's request, the name without a link; such an entry is
// read from the lines around it: j-4 the element whose id ends in
// "price_t_" + listing ID, j+4 the place of dispatch, j+7 the purchase
// deadline. The current-items page shows the count as a link to item_1.html
// ("N件"); the sales page ends in a pager of "/sales_" links (numbered, or
// numbered with a "最後" last-page link) before the footer.
#pragma once

#include <string>

#include "sample-market/market_catalogue.h"

namespace zelvo::sample {

// Page `page` (from 1) of the seller's current items; a page past the end lists nothing.
std::string RenderSellerItemsPage(const Market& market, const Seller& seller, int page);

// Page `page` (from 1) of the seller's sales record.
std::string RenderSellerSalesPage(const Market& market, const Seller& seller, int page);

// The seller's own page, "buyer/" + ID + ".html", linking to both.
std::string RenderSellerProfilePage(const Seller& seller);

}  // namespace zelvo::sample
