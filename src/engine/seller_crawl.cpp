#include "engine/seller_crawl.h"

#include <algorithm>
#include <climits>

#include "engine/texts.h"
#include "text/cp932_search.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

bool Stopped(const StopRequest* stop) {
    return stop != nullptr && stop->Requested();
}

// The text after the first `open` and before the next `close` that follows
// it; nullopt when either is missing.
std::optional<std::string_view> Between(std::string_view text, std::string_view open,
                                        std::string_view close) {
    const size_t start = FindText(text, open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(start + open.size());
    const size_t end = FindText(rest, close);
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(0, end);
}

// 30 entries for each of `pages` pages, less 5 when `less_five` and beyond one
// page; computed in 64 bits and clamped to INT_MAX, so that a huge pager reads
// as many entries, not as none.
int SalesEstimate(int pages, bool less_five) {
    long long total = static_cast<long long>(pages) * kSellerEntriesPerPage;
    if (less_five && total > kSellerEntriesPerPage) total -= 5;
    return static_cast<int>(std::min<long long>(total, INT_MAX));
}

// The entries of one listing page, from index 500 on, until 30 entries are
// handled, the total is reached or the stop request is set.
void CrawlEntries(JobContext& context, const PageLines& page, int total,
                  const ItemHandler& extract_item) {
    JobProgress& progress = context.progress;
    progress.SearchCount = total;
    context.host.ShowProgressReset(progress);
    int handled = 0;
    for (size_t j = kSellerFirstLine; j < page.size(); ++j) {
        const std::string_view line = page[j];
        if (IsSellerEntryLine(line) && page.Has(j + 1)) {
            const std::string name_line = ConvertedLine(page[j + 1]);
            if (LineHeadIs(name_line, "<a ")) {
                // An entry whose link lacks the expected form is skipped, uncounted.
                if (const std::optional<std::string> id = ReadEntryItemId(name_line)) {
                    ++progress.ItemCurrent;
                    context.host.ShowProgressStep(progress);
                    context.host.ShowProgressText(context.job, progress);
                    extract_item(context, *id);
                    ++handled;
                }
            } else {
                // Counted even when too close to the page's end to be written.
                if (page.Has(j + 9)) {
                    const PartialListing entry = ReadPartialListing(page, j);
                    if (!context.SkipWrittenBefore(entry.Id)) {
                        context.WriteCsvLine(ComposePartialListingLine(entry));
                    }
                }
                ++progress.ItemCurrent;
                context.host.ShowProgressStep(progress);
                context.host.ShowProgressText(context.job, progress);
                ++handled;
            }
        }
        if (handled >= kSellerEntriesPerPage || progress.ItemCurrent >= total ||
            context.StopRequested()) {
            break;
        }
    }
}

}  // namespace

std::optional<size_t> FindSellerCountLine(const PageLines& page, const StopRequest* stop) {
    for (size_t i = kSellerFirstLine; i < page.size(); ++i) {
        const std::string_view line = page[i];
        if (LineHeadIs(line, "<a ") && LineHasMarker(line, kSellerCountMarker)) return i;
        if (Stopped(stop)) return std::nullopt;
    }
    return std::nullopt;
}

// The shop's count as the link shows it, e.g. "1,200件": thousands separators are
// dropped as in the search result count, so a shop of a thousand listings or
// more is read like any other rather than as one without listings.
std::optional<int> ReadSellerCountLine(std::string_view raw_line) {
    std::string text = RemoveAllNoCase(CleanLineText(raw_line), SjisTexts().itemsUnit);
    text = RemoveAllNoCase(text, ",");
    const int count = ToIntClampedOr(Trim(text), -1);
    if (count < 0) return std::nullopt;
    return count;
}

int ReadSellerItemTotal(const PageLines& page, const StopRequest* stop) {
    const std::optional<size_t> line = FindSellerCountLine(page, stop);
    if (!line) return 0;
    return ReadSellerCountLine(page[*line]).value_or(0);
}

bool IsSellerEntryLine(std::string_view raw_line) {
    return LineHeadIs(raw_line, "<p ") && LineHasMarker(raw_line, kSellerEntryMarker);
}

ListingSigns ReadSellerPageSigns(const PageLines& page, bool sales) {
    ListingSigns signs;
    const std::optional<size_t> count_line = FindSellerCountLine(page);
    if (!sales) {
        if (count_line) signs.count = ReadSellerCountLine(page[*count_line]);
    } else if (const int total = ReadSellerSalesTotal(page); total > 0) {
        signs.count = total;
    } else if (count_line) {
        signs.count = 0;
    }
    for (size_t j = kSellerFirstLine; j < page.size(); ++j) {
        if (IsSellerEntryLine(page[j])) ++signs.products;
    }
    return signs;
}

int ReadSellerSalesTotal(const PageLines& page, const StopRequest* stop) {
    int total = 0;
    for (size_t i = kSellerFirstLine; i < page.size(); ++i) {
        const std::string_view line = page[i];
        if (LineHeadIs(line, "<a ") && LineHasMarker(line, "/sales_")) {
            const std::string converted = ConvertedLine(line);
            if (ContainsText(converted, SjisTexts().lastPageLink)) {
                const std::optional<std::string_view> number = Between(converted, "_", ".");
                if (!number) break;
                const int pages = ToIntClampedOr(TrimView(*number), 0);
                if (pages > 0) total = SalesEstimate(pages, false);
                break;
            }
            const int pages = ToIntClampedOr(CleanLineText(line), 0);
            if (pages > 0) total = SalesEstimate(pages, true);
        } else if (LineHeadIs(line, "<di") && LineHasMarker(line, "id=\"footer\"")) {
            break;
        }
        if (Stopped(stop)) break;
    }
    return total;
}

std::optional<std::string> ReadEntryItemId(std::string_view name_line) {
    const std::optional<std::string_view> link = Between(name_line, "/", "\"");
    if (!link) return std::nullopt;
    return RemoveAllNoCase(RemoveAllNoCase(*link, "item"), "/");
}

PartialListing ReadPartialListing(const PageLines& page, size_t j) {
    const Texts& t = SjisTexts();
    PartialListing entry;
    if (j >= 4) {
        const std::string id_line = ConvertedLine(page[j - 4]);
        if (std::optional<std::string_view> id = Between(id_line, "_", "\"")) {
            entry.Id = RemoveAllNoCase(*id, "price_t_");
        }
    }
    std::string name = CleanLineText(page[j + 1]);
    name = ReplaceAllNoCase(name, "&amp;", "&");
    name = ReplaceAllNoCase(name, "&quot;", t.closingQuote);
    name = ReplaceAllNoCase(name, "&#x27;", "'");
    entry.Name = t.requestListing + name;
    entry.Deadline = Trim(RemoveAllNoCase(CleanLineText(page[j + 7]), t.deadlineLabel));
    entry.Dispatch = CleanLineText(page[j + 4]);
    return entry;
}

namespace {

using TotalReader = int (*)(const PageLines&, const StopRequest*);

// Both crawls: the first page only, its total, then its entries.
void CrawlSellerPage(JobContext& context, std::string_view page_name, TotalReader read_total,
                     const ItemHandler& extract_item) {
    JobProgress& progress = context.progress;
    progress.ItemTotal = 0;
    progress.ItemCurrent = 0;
    PageLines page;
    const FetchResult fetched = context.FetchListingPage(
        SellerPageAddress(context.job.BaseAddress, Trim(context.job.Seller), page_name), page);
    if (fetched.answered() && fetched.ok_status() && !context.StopRequested()) {
        CountListingPage(progress.Watch,
                         ReadSellerPageSigns(page, /*sales=*/page_name == kSellerSalesPage));
    }
    progress.ItemTotal = read_total(page, &context.Stop());
    if (progress.ItemTotal > 0 && !context.StopRequested()) {
        CrawlEntries(context, page, progress.ItemTotal, extract_item);
    }
}

}  // namespace

void CrawlSellerItems(JobContext& context, const ItemHandler& extract_item) {
    CrawlSellerPage(context, kSellerItemsPage, &ReadSellerItemTotal, extract_item);
}

void CrawlSellerSales(JobContext& context, const ItemHandler& extract_item) {
    CrawlSellerPage(context, kSellerSalesPage, &ReadSellerSalesTotal, extract_item);
}

}  // namespace zelvo
