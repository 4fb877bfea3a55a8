// The seller listing crawls: the first page of a seller's current items or
// sales record, at most 30 entries.
#pragma once

#include <optional>
#include <string>

#include "engine/job_context.h"
#include "engine/page_watch.h"
#include "engine/search_crawl.h"

namespace zelvo {

inline constexpr size_t kSellerFirstLine = 500;  // lines before it are never examined
inline constexpr int kSellerEntriesPerPage = 30;
// A seller page's markers: the count link is an "<a " line with the first, an
// entry opens with a "<p " line with the second.
inline constexpr std::string_view kSellerCountMarker = "item_1.html";
inline constexpr std::string_view kSellerEntryMarker = "buyeritem_name";

// The number of current items: the count link ("<a " with "item_1.html") from
// index 500 on, "件" and thousands separators removed; 0 when missing,
// negative or not a plain number, INT_MAX for a number beyond int.
int ReadSellerItemTotal(const PageLines& page, const StopRequest* stop = nullptr);

// The estimated size of the sales record from its pager: 30 per page, the
// last-page link as it stands, a numbered link less 5 when beyond one page;
// at most INT_MAX, however many pages the pager names.
int ReadSellerSalesTotal(const PageLines& page, const StopRequest* stop = nullptr);

// The count link of ReadSellerItemTotal: its index, or nullopt when there is
// none (or once `stop` is set).
std::optional<size_t> FindSellerCountLine(const PageLines& page, const StopRequest* stop = nullptr);
// The number of that link, "件" and "," removed; nullopt when it is not a plain number.
std::optional<int> ReadSellerCountLine(std::string_view raw_line);

// True iff the raw line opens an entry of a seller's listing: head "<p " with
// "buyeritem_name".
bool IsSellerEntryLine(std::string_view raw_line);

// What a seller's listing page shows the page watch: its entries (from index
// 500 on) and its count: the count link on the current-items page; on the
// sales page the pager's estimate, or 0 when the page has the count link but
// no pager (a record of one page, or none).
ListingSigns ReadSellerPageSigns(const PageLines& page, bool sales);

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
