// The search-result crawl: one result page per search, up to 80 products.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job_context.h"
#include "engine/page_watch.h"

namespace zelvo {

// Hands one product's item ID to the item page extraction.
using ItemHandler = std::function<void(JobContext&, const std::string& item_id)>;

inline constexpr size_t kResultFirstLine = 2000;  // lines before it are never examined
inline constexpr int kResultCap = 3600;
inline constexpr int kProductsPerPage = 80;
// A result page's markers: the count is in a "<p " line with the first, each
// product's line starts with the second.
inline constexpr std::string_view kResultCountMarker = "totalitem_";
inline constexpr std::string_view kResultProductHead = "syo_i";

// The keyword's UTF-8 bytes for a search path: letters, digits and
// ! $ ' ( ) * - . @ _ stay, a space becomes "+", every other byte "%xx" (lower case).
std::string EncodeKeyword(std::string_view utf8);

// "O1" to "O5" for the sort orders 0 to 4; empty for any other.
std::string_view OrderToken(int order);

// Everything of the search path after the category part:
// order token, "/", keyword + "/", "?", price range, conditions.
std::string SearchPathTail(const RetrievalJob& job);

// The search path for one ticked category (its absolute tree index), or for
// the whole top-level choice when `category_index` is -1. Sets StatusCaption,
// and for a top-level category takes its code from the job, or asks the
// front end for it when the job has none.
std::string BuildSearchAddress(JobContext& context, int category_index);

// The number of matches on a result page: the first line from index 2000 on
// whose head is "<p " and that holds "totalitem_", capped at 3600; 0 when there
// is none or it is not a number, or a negative one. Stops early (giving 0) once
// `stop` is set.
int ReadResultCount(const PageLines& page, const StopRequest* stop = nullptr);

// The line of that count: its index, or nullopt when there is none (or once
// `stop` is set).
std::optional<size_t> FindResultCountLine(const PageLines& page, const StopRequest* stop = nullptr);
// The count on that line: "該当件数", "件" and "," removed, capped at 3600;
// nullopt when what is left is not a number of 0 or more.
std::optional<int> ReadResultCountLine(std::string_view raw_line);

// True iff the raw line is a product entry of a result page: trimmed, it
// starts with "syo_i".
bool IsResultProductLine(std::string_view raw_line);

// What a result page shows the page watch: its count and its product entries
// (from index 2000 on).
ListingSigns ReadResultPageSigns(const PageLines& page);

// The item ID of a product line (head "syo_i"): the first attribute value,
// from two bytes after the first "=" to the next double quote.
std::optional<std::string> ReadResultItemId(std::string_view raw_line);

// Reads one result page and hands each product to `extract_item`.
void CrawlSearchResults(JobContext& context, const std::string& address,
                        const ItemHandler& extract_item);

}  // namespace zelvo
