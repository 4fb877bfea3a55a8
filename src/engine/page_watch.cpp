/*
 * Counts what a job's product and listing pages gave into a PageWatch, then turns the totals into
 * a verdict and a findings text. The Count functions each add one page to the shared PageWatch as
 * the job reads it; PagesSeemChanged and PageWatchFindings only read the totals.
 */
#include "engine/page_watch.h"

#include "engine/product_record.h"

namespace zelvo {
namespace {

// More than half of the product pages.
bool MostOf(int count, int pages) {
    // Strictly more than half: 3 of 6 is not most, 4 of 6 is.
    return count * 2 > pages;
}

}  // namespace

bool IsBlankListing(const ListingSigns& signs) {
    // Any product entry makes the listing not blank, whatever its count says.
    if (signs.products > 0) return false;
    // No count is blank, a count of 0 is not, and a count such as 12 with no product is blank.
    return !signs.count || *signs.count > 0;
}

void CountItemPage(PageWatch& watch, const ProductRecord& record) {
    ++watch.ItemPages;
    if (record.Column(Col::kProductName).empty()) ++watch.ItemPagesNoName;
    if (record.Column(Col::kPrice).empty()) ++watch.ItemPagesNoPrice;
    if (record.Column(Col::kSeller).empty()) ++watch.ItemPagesNoSeller;
}

void CountUnansweredItemPage(PageWatch& watch) {
    ++watch.ItemPagesUnanswered;
}

void CountListingPage(PageWatch& watch, const ListingSigns& signs) {
    ++watch.ListingPages;
    if (IsBlankListing(signs)) ++watch.ListingPagesBlank;
}

bool PagesSeemChanged(const PageWatch& watch) {
    // A single blank listing page is enough, with no minimum number of pages.
    if (watch.ListingPagesBlank > 0) return true;
    const int unanswered = watch.ItemPagesUnanswered;
    // Unanswered pages join the total and every numerator: 4 read pages, all named, and 3
    // unanswered give 3 of 7 without a name, not most; one nameless read page more makes it 4 of
    // 8, still not most.
    const int pages = watch.ItemPages + unanswered;
    // Fewer than kWatchMinItemPages product pages in all never trigger the warning on their own.
    if (pages < kWatchMinItemPages) return false;
    return MostOf(watch.ItemPagesNoName + unanswered, pages) ||
           MostOf(watch.ItemPagesNoPrice + unanswered, pages) ||
           MostOf(watch.ItemPagesNoSeller + unanswered, pages);
}

std::string PageWatchFindings(const PageWatch& watch, bool japanese) {
    const auto n = [](int value) { return std::to_string(value); };
    // The unanswered part appears in either language only when some product page got no answer.
    const bool unanswered = watch.ItemPagesUnanswered > 0;
    if (japanese) {
        return "商品ページ " + n(watch.ItemPages) + "件中 商品名なし " + n(watch.ItemPagesNoName) +
               "件・価格なし " + n(watch.ItemPagesNoPrice) + "件・出品者なし " +
               n(watch.ItemPagesNoSeller) + "件、" +
               (unanswered ? "応答のない商品ページ " + n(watch.ItemPagesUnanswered) + "件、"
                           : std::string()) +
               "一覧ページ " + n(watch.ListingPages) + "件中 件数も商品もないもの " +
               n(watch.ListingPagesBlank) + "件";
    }
    return "of " + n(watch.ItemPages) + " product pages, " + n(watch.ItemPagesNoName) +
           " without a name, " + n(watch.ItemPagesNoPrice) + " without a price, " +
           n(watch.ItemPagesNoSeller) + " without a seller; " +
           (unanswered ? n(watch.ItemPagesUnanswered) + " product pages without an answer; "
                       : std::string()) +
           "of " + n(watch.ListingPages) + " listing pages, " + n(watch.ListingPagesBlank) +
           " with neither a count nor a product";
}

}  // namespace zelvo
