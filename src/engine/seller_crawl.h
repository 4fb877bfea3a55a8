// The seller listing crawls: the first page of a seller's current items or
// sales record, at most 30 entries.
#pragma once

#include <optional>
#include <string>

#include "engine/job_context.h"
#include "engine/search_crawl.h"

namespace zelvo {

inline constexpr size_t kSellerFirstLine = 500;  // lines before it are never examined
inline constexpr int kSellerEntriesPerPage = 30;

// The number of current items: the count link ("<a " with "item_1.html") from
// index 500 on, "件" removed; 0 when missing, negative or not a plain number,
// INT_MAX for a number beyond int.
int ReadSellerItemTotal(const PageLines& page, const StopRequest* stop = nullptr);

// The estimated size of the sales record from its pager: 30 per page, the
// last-page link as it stands, a numbered link less 5 when beyond one page;
// at most INT_MAX, however many pages the pager names.
int ReadSellerSalesTotal(const PageLines& page, const StopRequest* stop = nullptr);

// The product ID of an entry's name line (trimmed and converted, tags kept,
// head "<a "): the link from its first "/" to the next double quote with every
// "item" and "/" removed; nullopt when the link lacks that form.
std::optional<std::string> ReadEntryItemId(std::string_view name_line);

// The shortened line's fields for an entry without a product page, starting
// at line `j` (the "buyeritem_name" line); line j+9 must exist.
PartialListing ReadPartialListing(const PageLines& page, size_t j);

void CrawlSellerItems(JobContext& context, const ItemHandler& extract_item);
void CrawlSellerSales(JobContext& context, const ItemHandler& extract_item);

}  // namespace zelvo
