// The watch over a job's pages: it notices when the marketplace's pages no
// longer carry the markers that the readers look for. A redesign leaves every
// value empty while the job still writes its lines; the watch turns that into
// a warning at the job's end. Pure: counts in, verdict out.
#pragma once

#include <optional>
#include <string>

namespace zelvo {

// engine/product_record.h (which includes retrieval_job.h, which includes this).
struct ProductRecord;

// What the job's pages gave. Only pages answered with a 2xx status are read
// for their markers: a deleted product or an unknown seller is answered 404.
// A product page without an answer (while the top page answers) gives a line
// as empty as an unreadable page does, so it is counted too.
struct PageWatch {
    int ItemPages = 0;            // product pages answered with 2xx and read to their end
    int ItemPagesNoName = 0;      // of them, without a product name
    int ItemPagesNoPrice = 0;     // without a price
    int ItemPagesNoSeller = 0;    // without the seller's name
    int ListingPages = 0;         // search result and seller pages answered with 2xx
    int ListingPagesBlank = 0;    // of them, with neither a count nor a product (IsBlankListing)
    int ItemPagesUnanswered = 0;  // product pages without an answer, not among ItemPages
};

// The warning needs this many product pages: a few products without values
// (a page cut short, a product being edited) are no sign of a redesign.
inline constexpr int kWatchMinItemPages = 5;

// What one listing page gave: its count, when the count's marker was found
// and read as a number, and how many product entries it has.
struct ListingSigns {
    std::optional<int> count;
    int products = 0;
};

// True iff the page shows no product and no count that explains it: a count of
// 0 (a search that finds nothing, a seller without listings) is an answer; a
// missing count, or a count above 0 with no entry to go with it, is not.
bool IsBlankListing(const ListingSigns& signs);

// Counts one product page answered with 2xx, by the record its walk filled.
void CountItemPage(PageWatch& watch, const ProductRecord& record);
// Counts one product page that got no answer while the marketplace answered.
void CountUnansweredItemPage(PageWatch& watch);
// Counts one listing page answered with 2xx.
void CountListingPage(PageWatch& watch, const ListingSigns& signs);

// True iff the pages seem to have changed: at least kWatchMinItemPages product
// pages (read or without an answer) and more than half of them without a
// name, or more than half without a price, or more than half without a
// seller, a page without an answer lacking all three; or any blank listing
// page.
bool PagesSeemChanged(const PageWatch& watch);

// The warning, for the window and the terminal (UTF-8): the Japanese text the
// window shows, and the same in English.
inline constexpr const char* kPagesChangedJa =
    "ページの形式が変わった可能性があります。取得結果を確認してください。";
inline constexpr const char* kPagesChangedEn =
    "The marketplace's pages seem to have changed: the results may be incomplete. "
    "Please check them.";
// The same, short, for a summary line or the window's status line.
inline constexpr const char* kPagesChangedStatusJa = "ページの形式が変わった可能性あり";
inline constexpr const char* kPagesChangedStatusEn = "the pages seem to have changed";
// What the watch saw, for a maintainer (UTF-8), in either language: e.g.
// "商品ページ 12件中 商品名なし 12件・価格なし 12件・出品者なし 0件、一覧ページ 1件中
// 件数も商品もないもの 0件", with "、応答のない商品ページ 3件" after the product
// pages when some got no answer.
std::string PageWatchFindings(const PageWatch& watch, bool japanese = true);
// Where to look next.
}  // namespace zelvo
